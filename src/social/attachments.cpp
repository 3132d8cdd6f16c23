/*
 * Validates message attachments and moves them between the page and the social service. Outgoing
 * pictures and skins are decoded to raw bytes and checked for size, signature and dimensions. They
 * are then re-encoded as Base64 and posted through social_api_request as an action whose reply
 * becomes a SocialMessage. Incoming pictures and stored skins are fetched by download_stored,
 * which applies one SourceRule to the first address and to every redirect hop and caps the body at
 * a per-kind ceiling.
 */
#include "social/attachments.hpp"

#include <functional>

#include "net/base_urls.hpp"
#include "net/download.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "records/codec.hpp"
#include "social/client.hpp"
#include "util/base64.hpp"
#include "util/picture_size.hpp"
#include "util/unicode.hpp"

namespace pellux::social {
namespace {

constexpr std::string_view kPictureInvalidText = "Image invalide";
constexpr std::string_view kPictureTooHeavyText = "Capture trop lourde (8 Mo max).";
constexpr std::string_view kSkinDataInvalidText = "Skin PNG invalide.";
constexpr std::string_view kSkinUrlInvalidText = "URL de skin invalide.";
constexpr std::string_view kSkinSourceRefusedText = "Source de skin refusée.";
constexpr std::string_view kStoredSkinRefusedText = "Source de skin Social refusée.";
constexpr std::string_view kSkinTooHeavyText = "Skin trop lourd (2 Mo max).";
constexpr std::string_view kSkinNotPngText = "Le skin doit être un PNG valide.";
constexpr std::string_view kStoredSkinInvalidText = "Skin Social PNG invalide.";
constexpr std::string_view kDefaultSkinName = "Skin Minecraft";
constexpr std::size_t kMaxSkinNameChars = 40;

constexpr std::string_view kPngDataPrefix = "data:image/png;base64,";
constexpr std::string_view kPlainTexturePrefix = "http://textures.minecraft.net/";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
// Covers the signature plus the two 4-byte fields read at offsets 16 and 20; the last read spans
// bytes 20 to 23, so 24 bytes keep check_skin_dimensions inside the string.
constexpr std::size_t kPngHeaderBytes = 24;

Error refused(std::string_view text) { return fail(ErrorKind::Invalid, std::string(text)); }

// The host of the social service's base address, as the URL adapter writes it (lower case).
std::string social_host() {
  auto base = net::parse_url(net::base_url(net::Service::Social));
  return base ? base->host : std::string();
}

// Where a skin may be downloaded from; the same rule holds for every redirect hop.
using SourceRule = std::function<bool(const net::Url&)>;

bool skin_source_allowed(const net::Url& url) {
  // Scheme and host must match exactly; any port and any path pass, whereas stored_skin_allowed
  // also pins the upload folder.
  return url.scheme == "https" && (url.host == kTextureHost || url.host == social_host());
}

// An encoded slash or backslash would leave the folder on a server that decodes before it
// resolves dots.
bool holds_encoded_separator(std::string_view path) {
  std::string lower = util::ascii_lower(path);
  // Lowered first so %2F and %2f are both caught, e.g. "/uploads/social/..%2Fx" is refused.
  return lower.find("%2f") != std::string::npos || lower.find("%5c") != std::string::npos;
}

bool stored_skin_allowed(const net::Url& url) {
  return url.scheme == "https" && url.host == social_host() && url.path.starts_with(kUploadFolder) &&
         !holds_encoded_separator(url.path);
}

// A picture of a message: only from the upload folder of the social service the launcher talks to.
bool stored_picture_allowed(const net::Url& url) {
  auto base = net::parse_url(net::base_url(net::Service::Social));
  // Compares the whole origin through net::same_origin, where the skin rules compare scheme and
  // host only.
  return base && net::same_origin(*base, url) && url.path.starts_with(kUploadFolder) && !holds_encoded_separator(url.path);
}

// What a download of a stored attachment may be, and its texts.
struct StoredKind {
  std::uint64_t ceiling;
  std::string_view too_heavy;
  std::string_view unavailable;  // before the status in parentheses
};

// GET of an accepted address with no header of our own and no credentials from the URL, held in
// memory up to the kind's ceiling. A hop that breaks `rule` ends the download with `refusal`
// before its host is reached.
Result<std::string> download_stored(const net::Url& url, const SourceRule& rule, std::string_view refusal,
                                    const StoredKind& kind) {
  // The copy loses user and password, and send_url_credentials is off, so no credentials from the
  // address go with the request.
  net::Url target = url;
  target.user.clear();
  target.password.clear();
  net::MemoryDownload download;
  download.request.url = target.href();
  download.request.send_url_credentials = false;
  download.ceiling = kind.ceiling;
  download.too_large = refused(kind.too_heavy);
  // Captures `rule` and `refusal` by reference; the lambda lives in `download`, inside this call.
  // A hop that does not parse, or that the rule refuses, fails with `refusal`.
  download.allow_hop = [&](const std::string& next) -> Status {
    auto parsed = net::parse_url(next);
    if (!parsed || !rule(*parsed)) return refused(refusal);
    return {};
  };
  PELLUX_TRY(net::Response response, net::download_to_memory(download));
  // A non-success status becomes a Network error: the kind's unavailable text, then the status
  // text in parentheses.
  if (!response.success()) {
    return fail(ErrorKind::Network, std::string(kind.unavailable) + " (" + net::status_text(response.status) + ")");
  }
  return std::move(response.body);
}

Result<std::string> download_skin(const net::Url& url, const SourceRule& rule, std::string_view refusal,
                                  std::string_view too_heavy) {
  // Every skin download shares the 2 MiB ceiling; only the refusal and too-heavy texts vary by
  // caller.
  return download_stored(url, rule, refusal, {kMaxSkinBytes, too_heavy, "Impossible de charger le skin"});
}

// The media type of a picture whose size could be read.
std::string_view picture_media_type(std::string_view bytes) {
  // Only called once util::picture_size has read the bytes, so anything neither PNG nor RIFF is
  // taken as JPEG.
  if (bytes.starts_with("\x89PNG")) return "image/png";
  return bytes.starts_with("RIFF") ? "image/webp" : "image/jpeg";
}

bool has_png_signature(std::string_view bytes) {
  return bytes.size() >= kPngHeaderBytes && bytes.starts_with(kPngSignature);
}

std::uint32_t big_endian_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Four bytes, most significant first: 00 00 00 40 gives 64. Reads bytes at to at+3, so callers
  // must ensure at + 4 <= size; both skin paths check has_png_signature first.
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Width and height from the first chunk's fields; the chunk's length and type are not looked at.
Status check_skin_dimensions(std::string_view png) {
  std::uint32_t width = big_endian_at(png, 16);
  std::uint32_t height = big_endian_at(png, 20);
  // Accepts 64x64, 128x128, 256x256 and 512x512, plus 64x32; 128x64 or 64x65 is refused with both
  // numbers in the text.
  bool square = width == height && (width == 64 || width == 128 || width == 256 || width == 512);
  if (square || (width == 64 && height == 32)) return {};
  return refused("Dimensions de skin refusées : " + std::to_string(width) + "x" + std::to_string(height) + ".");
}

Result<records::SocialMessage> send_attachment(std::string_view uuid, std::string_view action,
                                               const nlohmann::json& data) {
  PELLUX_TRY(nlohmann::json reply, social_api_request(uuid, action, data));
  return records::from_tree<records::SocialMessage>(reply);
}

// The skin's bytes from `skin_source`, before any size or PNG check.
Result<std::string> skin_source_bytes(std::string_view skin_source) {
  if (skin_source.starts_with(kPngDataPrefix)) {
    std::string_view rest = skin_source.substr(kPngDataPrefix.size());
    // Only the text up to the next comma is decoded; anything after a further comma is ignored.
    auto bytes = util::base64_decode(rest.substr(0, rest.find(',')));
    if (!bytes) return refused(kSkinDataInvalidText);
    return std::move(bytes).value();
  }
  std::string address(skin_source);
  if (util::ascii_lower(skin_source.substr(0, kPlainTexturePrefix.size())) == kPlainTexturePrefix) {
    address = "https://" + std::string(kTextureHost) + "/" + address.substr(kPlainTexturePrefix.size());
  }
  auto url = net::parse_url(address);
  if (!url) return refused(kSkinUrlInvalidText);
  // The first address is checked here, and every redirect by the same rule inside download_skin.
  if (!skin_source_allowed(*url)) return refused(kSkinSourceRefusedText);
  return download_skin(*url, skin_source_allowed, kSkinSourceRefusedText, kSkinTooHeavyText);
}

}  // namespace

std::string skin_message_name(std::string_view name) {
  // Trimmed, then cut to 40 characters; a blank name such as "   " falls back to the default name.
  std::string kept = util::first_chars(util::trim_unicode(name), kMaxSkinNameChars);
  return kept.empty() ? std::string(kDefaultSkinName) : kept;
}

std::string skin_message_variant(std::string_view variant) {
  // "Slim" or "SLIM" give "SLIM"; anything else, empty included, gives "CLASSIC".
  return util::ascii_lower(variant) == "slim" ? "SLIM" : "CLASSIC";
}

Result<records::SocialMessage> social_send_image(std::string_view uuid, std::string_view to, std::string_view name,
                                                 std::string_view data_base64) {
  // Everything after the last comma is Base64, so "data:image/png;base64,AAAA" and bare "AAAA"
  // decode the same; with no comma the whole text is used.
  std::size_t comma = data_base64.rfind(',');
  std::string_view text = comma == std::string_view::npos ? data_base64 : data_base64.substr(comma + 1);
  auto bytes = util::base64_decode(text);
  if (!bytes) return refused(kPictureInvalidText);
  // The limit applies to the decoded bytes, not to the Base64 text, which is about a third longer.
  if (bytes->size() > kMaxPictureBytes) return refused(kPictureTooHeavyText);
  if (util::announces_oversized_picture(*bytes)) return refused(util::kOversizedPictureText);
  // The decoded bytes are encoded again rather than forwarding the page's text.
  nlohmann::json data = {{"dataBase64", util::base64_encode(*bytes)}, {"name", name}, {"toUuid", to}};
  return send_attachment(uuid, "send_image", data);
}

Result<records::SocialMessage> social_send_skin(std::string_view uuid, std::string_view to, std::string_view name,
                                                std::string_view variant, std::string_view skin_source) {
  PELLUX_TRY(std::string png, skin_source_bytes(skin_source));
  // Data URLs have no ceiling before this point, so their size is checked here; downloads are
  // already capped at the same limit.
  if (png.size() > kMaxSkinBytes) return refused(kSkinTooHeavyText);
  if (!has_png_signature(png)) return refused(kSkinNotPngText);
  PELLUX_CHECK(check_skin_dimensions(png));
  nlohmann::json data = {{"dataBase64", util::base64_encode(png)},
                         {"name", skin_message_name(name)},
                         {"toUuid", to},
                         {"variant", skin_message_variant(variant)}};
  return send_attachment(uuid, "send_skin", data);
}

Result<ReceivedPicture> social_picture(std::string_view url) {
  auto parsed = net::parse_url(url);
  if (!parsed || !stored_picture_allowed(*parsed)) return refused(kPictureInvalidText);
  PELLUX_TRY(std::string bytes, download_stored(*parsed, stored_picture_allowed, kPictureInvalidText,
                                                {kMaxPictureBytes, kPictureTooHeavyText, "Impossible de charger l'image"}));
  // The size comes from the header only; an unreadable format or a size past the bounds is refused
  // after download and before any decode.
  auto size = util::picture_size(bytes);
  if (!size) return refused(kPictureInvalidText);
  if (!util::within_picture_bounds(*size)) return refused(util::kOversizedPictureText);
  std::string media_type(picture_media_type(bytes));
  return ReceivedPicture{std::move(bytes), std::move(media_type)};
}

Result<std::string> social_skin_data(std::string_view url) {
  auto parsed = net::parse_url(url);
  if (!parsed) return refused(kSkinUrlInvalidText);
  if (!stored_skin_allowed(*parsed)) return refused(kStoredSkinRefusedText);
  // An oversized stored skin is reported with the invalid-skin text, not a too-heavy one.
  PELLUX_TRY(std::string png, download_skin(*parsed, stored_skin_allowed, kStoredSkinRefusedText, kStoredSkinInvalidText));
  if (!has_png_signature(png)) return refused(kStoredSkinInvalidText);
  PELLUX_CHECK(check_skin_dimensions(png));
  return util::data_url("image/png", png);
}

}  // namespace pellux::social
