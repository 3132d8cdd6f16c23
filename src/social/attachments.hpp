#pragma once
// Pictures and skins in messages. Attachments are not end-to-end encrypted: their bytes go to the
// service as Base64 through the action request. Skins come from a PNG data URL or are downloaded
// from Mojang's texture host or the social host, hop by hop, each hop held to the same rule.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/social.hpp"
#include "util/result.hpp"

namespace pellux::social {

// Mojang's skin texture host: a fixed name, never overridden.
inline constexpr std::string_view kTextureHost = "textures.minecraft.net";
// The only folder of the social host that stored skins are fetched from.
inline constexpr std::string_view kUploadFolder = "/uploads/social/";

inline constexpr std::uint64_t kMaxPictureBytes = 8ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxSkinBytes = 2ull * 1024 * 1024;

// `data_base64`: a data URL or bare Base64; `name` and `to` go out unchanged.
Result<records::SocialMessage> social_send_image(std::string_view uuid, std::string_view to, std::string_view name,
                                                 std::string_view data_base64);

// `skin_source`: a "data:image/png;base64," URL or an https address on an allowed host.
Result<records::SocialMessage> social_send_skin(std::string_view uuid, std::string_view to, std::string_view name,
                                                std::string_view variant, std::string_view skin_source);

struct ReceivedPicture {
  std::string bytes;
  std::string media_type;
};

// A received picture, from the upload folder of the social service the launcher talks to: refused
// before anything decodes it when its header announces a picture past the bounds of
// util/picture_size.hpp, or none it can read. Needs no session and sends no token.
Result<ReceivedPicture> social_picture(std::string_view url);

// A stored skin of the social host's upload folder as "data:image/png;base64,...". Needs no
// session and sends no token.
Result<std::string> social_skin_data(std::string_view url);

// What the skin message carries for a name and a variant as the page gives them.
std::string skin_message_name(std::string_view name);
std::string skin_message_variant(std::string_view variant);

}  // namespace pellux::social
