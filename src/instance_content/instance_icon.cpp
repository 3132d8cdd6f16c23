/*
 * Sets or clears an instance's custom icon inside the instance store's update callback. It refuses
 * instances bound to a source profile, and refuses data URLs that are not an accepted image, that
 * are too long, or that util reports as announcing an oversized picture.
 */
#include "instance_content/instance_icon.hpp"

#include "storage/instance_store.hpp"
#include "util/picture_size.hpp"
#include "util/time_text.hpp"

namespace pellux::instance_content {

using storage::is_image_data_url;
using storage::update_instance;

Result<records::MinecraftInstance> set_instance_icon(std::string_view id, const std::optional<std::string>& icon) {
  return update_instance(id, [&](records::MinecraftInstance& instance) -> Status {
    // This check comes first, so a bound instance is refused even when the call only clears the
    // icon.
    if (instance.sourceProfileId) return fail(ErrorKind::Invalid, std::string(kBoundIconText));
    if (icon) {
      if (!is_image_data_url(*icon)) return fail(ErrorKind::Invalid, std::string(kIconFormatText));
      // The limit applies to the data URL's text length; 3,500,000 base64 characters decode to
      // roughly 2.6 MB, which the message rounds to about 2.5 Mo.
      if (icon->size() > kMaxIconBytes) return fail(ErrorKind::Invalid, std::string(kIconTooLargeText));
      if (util::data_url_announces_oversized_picture(*icon)) {
        return fail(ErrorKind::Invalid, std::string(util::kOversizedPictureText));
      }
    }
    // Clearing with nothing skips every image check and leaves no icon.
    instance.customIcon = icon;
    // updatedAt changes on every successful set or clear.
    instance.updatedAt = util::now_rfc3339();
    return {};
  });
}

}  // namespace pellux::instance_content
