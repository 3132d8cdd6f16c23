/*
 * Lists, applies and uploads skins of the active account's Minecraft profile. Each public call
 * first gets the active account with a token that is fresh for at least five more minutes, then
 * calls Minecraft services with that bearer token; a refused status becomes a Network error
 * carrying the status and the reply text. After an accepted apply or upload, the profile is read
 * again and its skin address is stored on the account, so the answer is always the service's
 * current list with the locally stored names joined in. An upload is checked locally before
 * anything is sent.
 */
#include "auth/profile_skins.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "auth/accounts.hpp"
#include "auth/service_http.hpp"
#include "auth/xbox_chain.hpp"
#include "net/base_urls.hpp"
#include "net/http.hpp"
#include "records/codec.hpp"
#include "storage/account_store.hpp"
#include "util/base64.hpp"
#include "util/unicode.hpp"

namespace pellux::auth {
namespace {

// The eight-byte PNG signature; the width and height are then read at offsets 16 and 20.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kSkinNameMaxChars = 40;

std::string skins_url() { return net::service_url(net::Service::MinecraftServices, "/minecraft/profile/skins"); }

Result<ActiveAccountAuth> active_account() {
  PELLUX_TRY(auto account, get_active_account_fresh());
  if (!account) return fail(ErrorKind::NotFound, std::string(kNoActiveAccountText));
  return std::move(*account);
}

// "{label} ({status}) : {body}" for a refused change.
Error refused(std::string_view label, const net::Response& response) {
  return fail(ErrorKind::Network,
              std::string(label) + " (" + net::status_text(response.status) + ") : " + net::reply_text(response.body));
}

// Reads four bytes as a big-endian unsigned value, so 00 00 00 40 gives 64. The caller must make
// sure at + 4 does not exceed the size.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// After the service accepted a change: the list read again and the account's skin address.
Result<std::vector<records::MinecraftSkinEntry>> reread_after_change(const ActiveAccountAuth& account) {
  PELLUX_TRY(auto list, fetch_active_minecraft_profile());
  PELLUX_CHECK(storage::set_account_skin_url(account.uuid, list));
  return list;
}

}  // namespace

std::string skin_variant_wire(std::string_view variant) {
  return util::ascii_lower(variant) == "slim" ? "slim" : "classic";
}

std::vector<records::MinecraftSkinEntry> skin_entries(const records::McProfile& profile,
                                                      const records::SkinNames& names) {
  std::vector<records::MinecraftSkinEntry> out;
  if (!profile.skins) return out;
  for (const auto& skin : *profile.skins) {
    records::MinecraftSkinEntry entry;
    // A skin with no id is keyed by its address, so its local name is also looked up by that
    // address.
    entry.id = skin.id.value_or(skin.url);
    entry.url = skin.url;
    entry.variant = skin.variant.value_or("CLASSIC");
    // A missing state, or any state other than exactly "ACTIVE", counts as inactive.
    entry.active = skin.state && *skin.state == "ACTIVE";
    if (auto it = names.names.find(entry.id); it != names.names.end()) entry.name = it->second;
    out.push_back(std::move(entry));
  }
  return out;
}

Result<std::string> decode_skin_upload(std::string_view data_base64) {
  // Everything through the first comma is dropped, which removes a data-URL prefix such as
  // "data:image/png;base64,"; text with no comma is decoded whole.
  if (auto comma = data_base64.find(','); comma != std::string_view::npos) data_base64.remove_prefix(comma + 1);
  auto bytes = util::base64_decode(data_base64);
  if (!bytes) return fail(ErrorKind::Invalid, "PNG invalide.");
  if (bytes->size() > kMaxSkinBytes) return fail(ErrorKind::Invalid, "Le skin est trop volumineux (2 Mo maximum).");
  // The 24 bytes cover the signature and both 32-bit fields read below, so those reads stay within
  // the buffer.
  if (bytes->size() < 24 || !std::string_view(*bytes).starts_with(kPngSignature)) {
    return fail(ErrorKind::Invalid, "Le fichier doit être un PNG Minecraft valide.");
  }
  std::uint32_t width = be32(*bytes, 16);
  std::uint32_t height = be32(*bytes, 20);
  // 64x64 and 64x32 pass; 32x64 fails with "Dimensions invalides : 32x64.".
  if (width != 64 || (height != 64 && height != 32)) {
    return fail(ErrorKind::Invalid, "Dimensions invalides : " + std::to_string(width) + "x" + std::to_string(height) +
                                        ". Utilise un skin 64x64 (ou legacy 64x32).");
  }
  return std::move(*bytes);
}

Result<std::vector<records::MinecraftSkinEntry>> fetch_active_minecraft_profile() {
  PELLUX_TRY(auto account, active_account());
  PELLUX_TRY(auto response, get_with_bearer(minecraft_profile_url(), account.access_token));
  if (!response.success()) return refused("Minecraft Services", response);
  PELLUX_TRY(auto profile, records::from_text<records::McProfile>(body_text(response)));
  // The local skin names are loaded again on every read, so a rename shows up in the next list.
  return skin_entries(profile, storage::load_skin_names());
}

Result<std::vector<records::MinecraftSkinEntry>> apply_minecraft_skin(const std::string& url,
                                                                      const std::string& variant) {
  PELLUX_TRY(auto account, active_account());
  // Built by hand: the service's body has `url` before `variant`, compact.
  std::string body = "{\"url\":" + records::json_string(url) + ",\"variant\":" +
                     records::json_string(skin_variant_wire(variant)) + "}";
  PELLUX_TRY(auto response,
             post_with_bearer(skins_url(), account.access_token, net::Body{std::move(body), "application/json", {}}));
  if (!response.success()) return refused("Impossible d'appliquer le skin", response);
  return reread_after_change(account);
}

Result<std::vector<records::MinecraftSkinEntry>> upload_minecraft_skin(const std::string& data_base64,
                                                                       const std::string& variant,
                                                                       const std::optional<std::string>& name) {
  // The account first: without one the player hears that, whatever the file.
  PELLUX_TRY(auto account, active_account());
  PELLUX_TRY(auto png, decode_skin_upload(data_base64));
  // The variant goes as a plain field; the file part carries the name skin.png and the type
  // image/png.
  auto form = net::multipart_body({
      net::MultipartPart{"variant", skin_variant_wire(variant), std::nullopt, std::nullopt},
      net::MultipartPart{"file", std::move(png), "skin.png", "image/png"},
  });
  PELLUX_TRY(auto response, post_with_bearer(skins_url(), account.access_token, std::move(form)));
  if (!response.success()) return refused("Impossible d'envoyer le skin", response);
  PELLUX_TRY(auto list, reread_after_change(account));

  if (!name) return list;
  // A name that is empty or blank after trimming, or a reread list with no active skin, returns
  // the list without renaming anything.
  std::string_view trimmed = util::trim_unicode(*name);
  auto active = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.active; });
  if (trimmed.empty() || active == list.end()) return list;
  // The skin that is active after the reread is taken as the uploaded one, and the local name is
  // keyed by its id.
  std::string id = active->id;
  PELLUX_CHECK(storage::rename_minecraft_skin_body(id, *name));
  std::string cut = util::first_chars(trimmed, kSkinNameMaxChars);
  // This always finds an entry, because the id was taken from an entry of this same list.
  auto first = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
  first->name = cut;
  return list;
}

}  // namespace pellux::auth
