/*
 * Sets or clears an instance's custom icon through update_instance, so the record is reloaded,
 * changed and saved under its file lock.
 */
#include "storage/instance_icon.hpp"

#include <array>

#include "storage/instance_store.hpp"
#include "util/time_text.hpp"

namespace pellux::storage {
namespace {

bool has_accepted_prefix(std::string_view icon) {
  constexpr std::array<std::string_view, 3> kPrefixes{"data:image/png;base64,", "data:image/jpeg;base64,",
                                                      "data:image/webp;base64,"};
  for (std::string_view prefix : kPrefixes) {
    if (icon.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

Result<records::MinecraftInstance> set_instance_icon(std::string_view id, const std::optional<std::string>& icon) {
  return update_instance(id, [&](records::MinecraftInstance& instance) -> Status {
    // A profile-bound instance refuses any change, clearing included. A new icon must be a PNG,
    // JPEG or WEBP base64 data URL of at most kMaxIconBytes; nullopt clears it.
    if (instance.sourceProfileId) return fail(std::string(kBoundIconText));
    if (icon) {
      if (!has_accepted_prefix(*icon)) return fail(std::string(kIconFormatText));
      if (icon->size() > kMaxIconBytes) return fail(std::string(kIconTooLargeText));
    }
    instance.customIcon = icon;
    instance.updatedAt = util::now_rfc3339();
    return {};
  });
}

}  // namespace pellux::storage
