/*
 * Implements the cloud skins commands over HTTP: each builds a request against skins_base_url(),
 * attaches the stored token through skins_auth_headers, sends it with skins_send and turns a reply
 * outside 200..299 into the service's error text. Token-bearing calls go through authed_call, and
 * authed_read or authed_unread load the token first; sign-in and registration go through
 * obtain_token, which saves the token the service returns. A process-wide record of the last
 * library listing maps filenames to image addresses for one token and base address.
 * skins_list_request refreshes it, remove_skin drops one name, and skin_data reads it before
 * listing again. Image fetches are capped at skin_byte_limit() and answered as data URLs.
 */
#include "pellux_skins/commands.hpp"

#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "net/url.hpp"
#include "pellux_skins/client.hpp"
#include "pellux_skins/test_seams.hpp"
#include "util/base64.hpp"
#include "util/picture_size.hpp"

namespace pellux::skins {

namespace {

using records::CloudFolder;
using records::CloudSkin;
using records::PelluxUser;

std::string endpoint(std::string_view path) { return skins_base_url() + std::string(path); }

// The image address of each skin of the last listed library, so that the page's previews of the
// skins it listed do not list the whole library again each (which grows with the square of the
// library). It holds only for the service address and the token it was listed with.
struct ListedImages {
  // Guards the three fields below together, since a lookup must see a base, a token and urls that
  // all come from the same listing.
  std::mutex mutex;
  std::string base;
  std::string token;
  std::unordered_map<std::string, std::string> urls;  // filename -> url of the first entry so named
};

// A function-local static, built on first use and then shared by every thread for the life of the
// process.
ListedImages& listed_images() {
  static ListedImages images;
  return images;
}

void remember_listing(const std::string& token, const std::vector<CloudSkin>& skins) {
  // The new map is built before the lock is taken, so the lock covers only the swap.
  std::unordered_map<std::string, std::string> urls;
  // emplace leaves an existing key untouched, so when two skins share a filename the first one
  // listed keeps its url.
  for (const CloudSkin& skin : skins) urls.emplace(skin.filename, skin.url);
  ListedImages& images = listed_images();
  std::lock_guard lock(images.mutex);
  images.base = skins_base_url();
  images.token = token;
  // The whole map is replaced, so a name absent from the newest listing no longer resolves.
  images.urls = std::move(urls);
}

std::optional<std::string> listed_image_url(const std::string& token, std::string_view filename) {
  ListedImages& images = listed_images();
  std::lock_guard lock(images.mutex);
  // Any change of token, such as another account or a sign-out, or of service address counts as a
  // miss, and the caller then lists again.
  if (images.token != token || images.base != skins_base_url()) return std::nullopt;
  auto found = images.urls.find(std::string(filename));
  if (found == images.urls.end()) return std::nullopt;
  return found->second;
}

void forget_listed_image(std::string_view filename) {
  ListedImages& images = listed_images();
  std::lock_guard lock(images.mutex);
  // Only this name is dropped; the token, the base and the other names stay valid.
  images.urls.erase(std::string(filename));
}

// A token-bearing exchange with the service: a reply outside 200..299 becomes its error text.
Result<net::Response> authed_call(std::string_view token, std::string method, std::string_view path,
                                  std::optional<net::Body> body = std::nullopt) {
  net::Request request = skins_request(std::move(method), endpoint(path));
  skins_auth_headers(request, token);
  request.body = std::move(body);
  PELLUX_TRY(net::Response response, skins_send(std::move(request)));
  // Only an HTTP reply outside 200..299 gets the Network kind and the service's text here; a
  // transport failure from skins_send is passed on unchanged by PELLUX_TRY.
  if (!response.success()) return fail(ErrorKind::Network, skins_api_error_text(response));
  return response;
}

template <class Reply>
Result<Reply> authed_read(std::string method, std::string_view path, std::optional<net::Body> body = std::nullopt) {
  // The token is loaded again on every call, so when none can be loaded the command fails before
  // any request is sent.
  PELLUX_TRY(std::string token, skins_load_token());
  PELLUX_TRY(net::Response response, authed_call(token, std::move(method), path, std::move(body)));
  return read_reply<Reply>(response);
}

// For commands whose reply body carries nothing the caller needs: only its success status counts.
Status authed_unread(std::string method, std::string_view path, std::optional<net::Body> body = std::nullopt) {
  PELLUX_TRY(std::string token, skins_load_token());
  PELLUX_CHECK(authed_call(token, std::move(method), path, std::move(body)));
  return {};
}

// Sign-in and registration share their course; only the address and the texts differ.
Result<PelluxUser> obtain_token(std::string_view path, const nlohmann::json& body, std::string_view unreachable) {
  net::Request request = skins_request("POST", endpoint(path));
  request.body = net::json_body(body);
  // A transport failure is prefixed with the caller's text, so a failed login reads "Connexion
  // Pellux Skins impossible: " followed by the client's error.
  auto sent = skins_send(std::move(request));
  if (!sent) return fail(ErrorKind::Network, std::string(unreachable) + sent.error());
  if (!sent->success()) return fail(ErrorKind::Network, skins_api_error_text(*sent));
  PELLUX_TRY(records::LoginReply reply, read_reply<records::LoginReply>(*sent));
  // The token is saved before the user is returned, so a failed save fails the whole sign-in even
  // though the service accepted it.
  PELLUX_CHECK(skins_save_token(reply.token));
  return std::move(reply.user);
}

// Compares only ASCII letters without regard to case: "Alex" and "ALEX" match, while "alexa" fails
// the size test. upload sends every other model as "steve".
bool is_alex(std::string_view model) {
  constexpr std::string_view alex = "alex";
  if (model.size() != alex.size()) return false;
  for (std::size_t i = 0; i < alex.size(); ++i) {
    char c = model[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != alex[i]) return false;
  }
  return true;
}

// The reply's first Content-Type when it is printable ASCII (tabs allowed), else "image/png".
std::string media_type(const net::Response& response) {
  auto type = response.header("content-type");
  if (!type) return "image/png";
  for (unsigned char c : *type) {
    // A control character other than a tab, such as a trailing CR, or any byte above 0x7E makes
    // the header value unusable, and the fallback "image/png" is used instead.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return "image/png";
  }
  return *type;
}

std::string image_data_url(const net::Response& response) { return util::data_url(media_type(response), response.body); }

// For example ("/api/v1/folders/", "7", "/cover") gives "/api/v1/folders/7/cover"; value is
// inserted exactly as given.
std::string path_with(std::string_view prefix, std::string_view value, std::string_view suffix = {}) {
  return std::string(prefix) + std::string(value) + std::string(suffix);
}

net::Body png_part(std::string_view name, std::string file_name, std::string bytes) {
  // The part is always labelled image/png, whatever the decoded bytes actually hold.
  return net::multipart_body({{std::string(name), std::move(bytes), std::move(file_name), "image/png"}});
}

}  // namespace

Result<PelluxUser> login(const std::string& identifier, const std::string& password) {
  nlohmann::json body = nlohmann::json::object();
  body["identifier"] = identifier;
  body["password"] = password;
  return obtain_token("/api/v1/auth/login", body, "Connexion Pellux Skins impossible: ");
}

Result<PelluxUser> register_account(const std::string& email, const std::string& username,
                                    const std::string& password) {
  nlohmann::json body = nlohmann::json::object();
  body["email"] = email;
  body["password"] = password;
  body["username"] = username;
  return obtain_token("/api/v1/auth/register", body, "Inscription Pellux Skins impossible: ");
}

Result<std::optional<PelluxUser>> me() {
  // Kept as a Result rather than unwrapped, because the error kind decides whether the player is
  // treated as signed out.
  auto token = skins_load_token();
  // A locked token is not "signed out": the player would sign in only to be refused its storing.
  if (!token && token.kind() == ErrorKind::Locked) return std::move(token).take_error();
  // Any load failure other than Locked is answered as signed out, and no request is sent.
  if (!token) return std::optional<PelluxUser>();
  net::Request request = skins_request("GET", endpoint("/api/v1/auth/me"));
  skins_auth_headers(request, *token);
  // A transport failure stays an error, so an unreachable service never signs the player out.
  PELLUX_TRY(net::Response response, skins_send(std::move(request)));
  // A refused token signs the launcher out; this test comes before any other.
  if (response.status == 401) {
    // The outcome of the deletion is ignored; the answer is "signed out" in every case.
    skins_delete_token();
    return std::optional<PelluxUser>();
  }
  if (!response.success()) return fail(ErrorKind::Network, skins_api_error_text(response));
  PELLUX_TRY(records::MeReply reply, read_reply<records::MeReply>(response));
  return std::optional<PelluxUser>(std::move(reply.user));
}

void logout() {
  // The service is told only when a token can be loaded; nothing is sent otherwise.
  if (auto token = skins_load_token()) {
    net::Request request = skins_request("POST", endpoint("/api/v1/auth/logout"));
    skins_auth_headers(request, *token);
    (void)skins_send(std::move(request));  // the outcome changes nothing
  }
  // Runs whether or not the load or the request succeeded, so logout always leaves no token
  // behind.
  skins_delete_token();
}

namespace testing {

// After this, listed_image_url misses until the next listing, whatever the token is.
void forget_listing() {
  ListedImages& images = listed_images();
  std::lock_guard lock(images.mutex);
  images.base.clear();
  images.token.clear();
  images.urls.clear();
}

}  // namespace testing

Result<std::vector<CloudSkin>> skins_list_request() {
  PELLUX_TRY(std::string token, skins_load_token());
  PELLUX_TRY(net::Response response, authed_call(token, "GET", "/api/v1/skins"));
  PELLUX_TRY(records::SkinsReply reply, read_reply<records::SkinsReply>(response));
  // The cache is recorded under the token the listing was made with, not one loaded later, so a
  // token swapped during the request cannot claim this listing.
  remember_listing(token, reply.skins);
  return std::move(reply.skins);
}

Result<std::string> decode_image_payload(std::string_view text) {
  std::size_t comma = text.find(',');
  // With no comma the whole text is decoded, so both a data URL and bare Base64 are accepted.
  return util::base64_decode(comma == std::string_view::npos ? text : text.substr(comma + 1));
}

Result<CloudSkin> upload(std::string_view data_base64, const std::string& name, std::string_view model) {
  // The token is checked first, so a signed-out upload fails before any decoding is done.
  PELLUX_TRY(std::string token, skins_load_token());
  auto bytes = decode_image_payload(data_base64);
  if (!bytes) return fail(ErrorKind::Invalid, "PNG base64 invalide.");
  // The limit applies to the decoded bytes, not to the Base64 text, which is about 4/3 as long.
  if (bytes->size() > skin_byte_limit()) return fail(ErrorKind::Invalid, std::string(kTooHeavyText));
  // Rejects an image whose header announces dimensions that are too large, before anything is
  // sent.
  if (util::announces_oversized_picture(*bytes)) return fail(ErrorKind::Invalid, std::string(util::kOversizedPictureText));
  net::Body form = png_part("skin", "skin.png", std::move(bytes).value());
  // The form holds three parts in order: the file as "skin", then the plain "name" and "model"
  // fields.
  form.parts.push_back({"name", name, std::nullopt, std::nullopt});
  form.parts.push_back({"model", is_alex(model) ? "alex" : "steve", std::nullopt, std::nullopt});
  PELLUX_TRY(net::Response response, authed_call(token, "POST", "/api/v1/skins", std::move(form)));
  PELLUX_TRY(records::SkinReply reply, read_reply<records::SkinReply>(response));
  return std::move(reply.skin);
}

Status remove_skin(std::string_view filename) {
  PELLUX_CHECK(authed_unread("DELETE", path_with("/api/v1/skins/", filename)));
  // The cache entry is dropped only after the service confirmed the deletion; a refused delete
  // keeps it.
  forget_listed_image(filename);
  return {};
}

namespace {

// The image address of a skin of the library: from the last listing with this token, else from
// a new listing (a skin added since, or none listed yet).
Result<std::string> library_image_url(const std::string& token, std::string_view filename) {
  // A hit costs no network request at all.
  if (auto url = listed_image_url(token, filename)) return std::move(*url);
  // A miss lists the whole library, which also refreshes the cache; a name that is still absent
  // after that gives NotFound.
  PELLUX_TRY(std::vector<CloudSkin> skins, skins_list_request());
  for (CloudSkin& skin : skins) {
    if (skin.filename == filename) return std::move(skin.url);
  }
  return fail(ErrorKind::NotFound, "Skin introuvable.");
}

// A skin image held in memory: past the skin byte limit, the one "too heavy" text.
net::MemoryDownload skin_image_download(const std::string& url) {
  net::MemoryDownload download;
  download.request = skins_request("GET", url);
  // A body larger than the ceiling is refused with too_large, so the same "too heavy" text serves
  // both here and upload.
  download.ceiling = skin_byte_limit();
  download.too_large = fail(ErrorKind::Invalid, std::string(kTooHeavyText));
  return download;
}

}  // namespace

Result<std::string> skin_data(std::string_view filename) {
  PELLUX_TRY(std::string token, skins_load_token());
  PELLUX_TRY(std::string url, library_image_url(token, filename));
  net::MemoryDownload download = skin_image_download(url);
  // The token goes only to the skins service itself, never to a host a listed address names.
  auto base = net::parse_url(skins_base_url());
  auto target = net::parse_url(url);
  // Either address failing to parse counts as a different origin, so the token is left out and the
  // fetch goes without it.
  if (base && target && net::same_origin(*base, *target)) skins_auth_headers(download.request, token);
  PELLUX_TRY(net::Response response, skins_send(std::move(download)));
  if (!response.success()) {
    // The text carries only the HTTP status, never the body of the reply.
    return fail(ErrorKind::Network, "Impossible de charger la preview: HTTP " + net::status_text(response.status));
  }
  return image_data_url(response);
}

Result<std::string> url_data(const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return fail(ErrorKind::Invalid, "URL de skin invalide.");
  }
  net::MemoryDownload download = skin_image_download(url);
  // Rewords the client's own failures, such as a refused connection, in the same "Impossible de
  // charger le skin" phrasing as a bad status.
  download.word_failure = [](Error client) {
    return fail(ErrorKind::Network, "Impossible de charger le skin: " + client.text);
  };
  PELLUX_TRY(net::Response response, skins_send(std::move(download)));
  if (!response.success()) {
    return fail(ErrorKind::Network, "Impossible de charger le skin: HTTP " + net::status_text(response.status));
  }
  return image_data_url(response);
}

Result<std::vector<CloudFolder>> folders() {
  PELLUX_TRY(records::FoldersReply reply, authed_read<records::FoldersReply>("GET", "/api/v1/folders"));
  return std::move(reply.folders);
}

Result<CloudFolder> folder_create(const std::string& name) {
  PELLUX_TRY(records::FolderReply reply,
             authed_read<records::FolderReply>("POST", "/api/v1/folders", net::json_body({{"name", name}})));
  return std::move(reply.folder);
}

Result<CloudFolder> folder_rename(std::string_view id, const std::string& name) {
  PELLUX_TRY(records::FolderReply reply, authed_read<records::FolderReply>(
                                             "PATCH", path_with("/api/v1/folders/", id), net::json_body({{"name", name}})));
  return std::move(reply.folder);
}

Status folder_delete(std::string_view id) { return authed_unread("DELETE", path_with("/api/v1/folders/", id)); }

// Checks only that the Base64 decodes and that the image does not announce oversized dimensions,
// then posts the bytes as the "cover" part.
Result<CloudFolder> folder_cover(std::string_view id, std::string_view data_base64) {
  PELLUX_TRY(std::string token, skins_load_token());
  auto bytes = decode_image_payload(data_base64);
  if (!bytes) return fail(ErrorKind::Invalid, "Image base64 invalide.");
  if (util::announces_oversized_picture(*bytes)) return fail(ErrorKind::Invalid, std::string(util::kOversizedPictureText));
  net::Body form = png_part("cover", "cover.png", std::move(bytes).value());
  PELLUX_TRY(net::Response response,
             authed_call(token, "POST", path_with("/api/v1/folders/", id, "/cover"), std::move(form)));
  PELLUX_TRY(records::FolderReply reply, read_reply<records::FolderReply>(response));
  return std::move(reply.folder);
}

Status skin_folder(std::string_view filename, const std::optional<std::string>& folder_id) {
  nlohmann::json body = nlohmann::json::object();
  // Without a folder id the field is sent as JSON null rather than left out of the body.
  body["folderId"] = folder_id ? nlohmann::json(*folder_id) : nlohmann::json(nullptr);
  return authed_unread("PATCH", path_with("/api/v1/skins/", filename, "/folder"), net::json_body(body));
}

}  // namespace pellux::skins
