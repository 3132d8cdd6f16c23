#pragma once
// Progress payload of the progress events, and the result records of the launch, Java detection,
// instance content and version list commands; plus the plain text-list writers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/codec.hpp"

namespace pellux::records {

// Carried by `minecraft:progress`, `servers:progress` and `launcher:update-progress`.
struct ProgressPayload {
  std::string stage;         // short lower-case word chosen by the sender
  std::uint64_t current = 0;
  std::uint64_t total = 0;   // 0 when the amount is unknown
  std::string message;       // French sentence shown under the progress bar
};

struct LaunchResult {
  std::uint32_t pid = 0;
};

// Carried by `minecraft:session-log`: one line of a running game's session.
struct SessionLogLine {
  std::string account;
  std::string line;
  std::uint32_t pid = 0;
};

// Nothing found: false, "", "", 0.
struct JavaDetection {
  bool found = false;
  std::string path;
  std::string version;
  std::uint32_t major = 0;
};

struct ScreenshotEntry {
  std::string name;
  std::string dataUrl;
  std::optional<std::string> modifiedAt;
};

struct ResourcePackEntry {
  std::string name;
  bool enabled = false;
  std::optional<std::uint64_t> order;  // place in the game's pack order; nothing when disabled
  std::optional<std::string> iconDataUrl;
};

struct ModFileEntry {
  std::string name;
  std::string fileName;
  bool enabled = false;
  std::uint64_t sizeBytes = 0;
};

// One entry of Mojang's version manifest, carried unchanged.
struct GameVersionEntry {
  std::string id;
  std::string type;
  std::string releaseTime;
  std::string url;
};

struct LoaderVersionEntry {
  std::string version;
  std::optional<bool> stable;  // nothing when the loader's metadata says nothing
};

template <>
struct RecordDef<ProgressPayload> {
  static constexpr std::string_view name = "ProgressPayload";
  static constexpr auto fields = std::tuple{
      required("stage", &ProgressPayload::stage),
      required("current", &ProgressPayload::current),
      required("total", &ProgressPayload::total),
      required("message", &ProgressPayload::message),
  };
};

template <>
struct RecordDef<LaunchResult> {
  static constexpr std::string_view name = "LaunchResult";
  static constexpr auto fields = std::tuple{
      required("pid", &LaunchResult::pid),
  };
};

template <>
struct RecordDef<SessionLogLine> {
  static constexpr std::string_view name = "SessionLogLine";
  static constexpr auto fields = std::tuple{
      required("account", &SessionLogLine::account),
      required("line", &SessionLogLine::line),
      required("pid", &SessionLogLine::pid),
  };
};

template <>
struct RecordDef<JavaDetection> {
  static constexpr std::string_view name = "JavaDetection";
  static constexpr auto fields = std::tuple{
      required("found", &JavaDetection::found),
      required("path", &JavaDetection::path),
      required("version", &JavaDetection::version),
      required("major", &JavaDetection::major),
  };
};

template <>
struct RecordDef<ScreenshotEntry> {
  static constexpr std::string_view name = "ScreenshotEntry";
  static constexpr auto fields = std::tuple{
      required("name", &ScreenshotEntry::name),
      required("dataUrl", &ScreenshotEntry::dataUrl),
      optional("modifiedAt", &ScreenshotEntry::modifiedAt),
  };
};

template <>
struct RecordDef<ResourcePackEntry> {
  static constexpr std::string_view name = "ResourcePackEntry";
  static constexpr auto fields = std::tuple{
      required("name", &ResourcePackEntry::name),
      required("enabled", &ResourcePackEntry::enabled),
      optional("order", &ResourcePackEntry::order),
      optional("iconDataUrl", &ResourcePackEntry::iconDataUrl),
  };
};

template <>
struct RecordDef<ModFileEntry> {
  static constexpr std::string_view name = "ModFileEntry";
  static constexpr auto fields = std::tuple{
      required("name", &ModFileEntry::name),
      required("fileName", &ModFileEntry::fileName),
      required("enabled", &ModFileEntry::enabled),
      required("sizeBytes", &ModFileEntry::sizeBytes),
  };
};

template <>
struct RecordDef<GameVersionEntry> {
  static constexpr std::string_view name = "GameVersionEntry";
  static constexpr auto fields = std::tuple{
      required("id", &GameVersionEntry::id),
      required("type", &GameVersionEntry::type),
      required("releaseTime", &GameVersionEntry::releaseTime),
      required("url", &GameVersionEntry::url),
  };
};

template <>
struct RecordDef<LoaderVersionEntry> {
  static constexpr std::string_view name = "LoaderVersionEntry";
  static constexpr auto fields = std::tuple{
      required("version", &LoaderVersionEntry::version),
      optional("stable", &LoaderVersionEntry::stable),
  };
};

// Event payload text; the sender hands it to the window shell's event delivery.
inline std::string serialize_progress_payload(const ProgressPayload& p) { return to_compact(p); }

inline std::string serialize_launch_result(const LaunchResult& r) { return to_compact(r); }
inline std::string serialize_session_log_line(const SessionLogLine& r) { return to_compact(r); }
inline std::string serialize_java_detection(const JavaDetection& r) { return to_compact(r); }
inline std::string serialize_screenshots(const std::vector<ScreenshotEntry>& l) { return to_compact(l); }
inline std::string serialize_resource_packs(const std::vector<ResourcePackEntry>& l) { return to_compact(l); }
inline std::string serialize_mods(const std::vector<ModFileEntry>& l) { return to_compact(l); }
inline std::string serialize_game_versions(const std::vector<GameVersionEntry>& l) { return to_compact(l); }
inline std::string serialize_loader_versions(const std::vector<LoaderVersionEntry>& l) { return to_compact(l); }

// Compact array of strings appended to `out` (the value of the game's resource-pack option).
inline void serialize_resource_pack_list(const std::vector<std::string>& packs, std::string& out) {
  out += to_compact(packs);
}
// Compact array of arrays of strings (the facet list of a Modrinth search).
inline std::string serialize_text_lists(const std::vector<std::vector<std::string>>& lists) {
  return to_compact(lists);
}
// Pretty array of strings, the content of `server-access-keys.json`.
inline std::string serialize_server_access_keys(const std::vector<std::string>& keys) { return to_pretty(keys); }

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_RESULTS_RECORDS(X) \
  X(ProgressPayload, "ProgressPayload") \
  X(JavaDetection, "JavaDetection") \
  X(ScreenshotEntry, "ScreenshotEntry") \
  X(std::vector<ScreenshotEntry>, "ScreenshotEntryList") \
  X(ResourcePackEntry, "ResourcePackEntry") \
  X(std::vector<ResourcePackEntry>, "ResourcePackEntryList") \
  X(ModFileEntry, "ModFileEntry") \
  X(std::vector<ModFileEntry>, "ModFileEntryList") \
  X(GameVersionEntry, "GameVersionEntry") \
  X(std::vector<GameVersionEntry>, "GameVersionEntryList") \
  X(LoaderVersionEntry, "LoaderVersionEntry") \
  X(std::vector<LoaderVersionEntry>, "LoaderVersionEntryList") \
  X(std::vector<std::string>, "TextList")
PELLUX_RESULTS_RECORDS(PELLUX_EXTERN_CODEC)

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_LAUNCH_RESULT_RECORDS(X) \
  X(LaunchResult, "LaunchResult") \
  X(SessionLogLine, "SessionLogLine")
PELLUX_LAUNCH_RESULT_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
