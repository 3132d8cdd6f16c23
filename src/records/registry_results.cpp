// Registry entries for command results and events.
#include "records/registry_parts.hpp"

#include <string>
#include <vector>

#include "records/results.hpp"

namespace pellux::records::detail {

std::span<const RegistryEntry> results_registry() {
  static constexpr RegistryEntry entries[]{
      registry_entry<ProgressPayload>("ProgressPayload"),
      registry_entry<JavaDetection>("JavaDetection"),
      registry_entry<ScreenshotEntry>("ScreenshotEntry"),
      registry_entry<std::vector<ScreenshotEntry>>("ScreenshotEntryList"),
      registry_entry<ResourcePackEntry>("ResourcePackEntry"),
      registry_entry<std::vector<ResourcePackEntry>>("ResourcePackEntryList"),
      registry_entry<ModFileEntry>("ModFileEntry"),
      registry_entry<std::vector<ModFileEntry>>("ModFileEntryList"),
      registry_entry<GameVersionEntry>("GameVersionEntry"),
      registry_entry<std::vector<GameVersionEntry>>("GameVersionEntryList"),
      registry_entry<LoaderVersionEntry>("LoaderVersionEntry"),
      registry_entry<std::vector<LoaderVersionEntry>>("LoaderVersionEntryList"),
      registry_entry<std::vector<std::string>>("TextList"),
  };
  return entries;
}

}  // namespace pellux::records::detail
