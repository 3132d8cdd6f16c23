#pragma once
// The picture of an instance: `customIcon`, a PNG, JPEG or WEBP data URL.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "records/instance.hpp"
#include "util/result.hpp"

namespace pellux::instance_content {

inline constexpr std::size_t kMaxIconBytes = 3'500'000;
inline constexpr std::string_view kBoundIconText =
    "L'icône d'une instance liée à un profil Pellux Hub est gérée depuis le Hub.";
inline constexpr std::string_view kIconFormatText = "Format d'image non accepté. Utilise PNG, JPG/JPEG ou WEBP.";
inline constexpr std::string_view kIconTooLargeText = "Image trop lourde. Maximum environ 2,5 Mo.";

// Sets (or with nothing clears) the icon and `updatedAt`, and answers the saved record.
Result<records::MinecraftInstance> set_instance_icon(std::string_view id, const std::optional<std::string>& icon);

}  // namespace pellux::instance_content
