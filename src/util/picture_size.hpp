#pragma once
// The width and height a picture's header announces, read before anything decodes it: a small
// file can announce a picture of gigabytes, and the window's engine decodes it whole to draw it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellux::util {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The largest picture the launcher decodes: every screen capture up to 5K stays under it.
inline constexpr std::uint32_t kMaxPictureSide = 8192;
inline constexpr std::uint64_t kMaxPicturePixels = 16ull * 1024 * 1024;
// The refusal of a picture past those bounds.
inline constexpr std::string_view kOversizedPictureText = "Image trop grande pour être affichée.";

// The size that the header of a PNG (its IHDR chunk), a JPEG (its frame header) or a WebP (VP8,
// VP8L or VP8X chunk) announces; nullopt for other bytes, a header cut before its size, or a zero
// side.
std::optional<PictureSize> picture_size(std::string_view bytes);

bool within_picture_bounds(PictureSize size);

// True when the bytes announce a PNG, JPEG or WebP picture larger than the bounds; other bytes,
// and pictures whose size cannot be read, are not judged here.
bool announces_oversized_picture(std::string_view bytes);
// The same for the bytes of a Base64 data URL (the text after its first comma); text that does not
// decode is not judged here.
bool data_url_announces_oversized_picture(std::string_view data_url);

}  // namespace pellux::util
