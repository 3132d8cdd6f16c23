#pragma once
// The cloud skins commands: account, library, image data and folders. Each call reads the base
// address and the token afresh, sends at most the requests it names, and answers a value or the
// text the page shows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/cloud_skins.hpp"
#include "util/result.hpp"

namespace pellux::skins {

// Account. Sign-in and registration store the token; the token never comes back out.
Result<records::PelluxUser> login(const std::string& identifier, const std::string& password);
Result<records::PelluxUser> register_account(const std::string& email, const std::string& username,
                                             const std::string& password);
// nullopt when signed out (no token, or the service refused it: the token is then removed).
Result<std::optional<records::PelluxUser>> me();
// Tells the service when a token is stored, then always forgets the token.
void logout();

// Library.
Result<std::vector<records::CloudSkin>> skins_list_request();
// The bytes of a data URL's Base64 part (after the first comma; the whole text without one).
Result<std::string> decode_image_payload(std::string_view text);
Result<records::CloudSkin> upload(std::string_view data_base64, const std::string& name, std::string_view model);
Status remove_skin(std::string_view filename);

// Image data as "data:{type};base64,{bytes}". A skin of the library is found among the last
// listing (any library listing made with the same token and service address), and the library
// is listed again only for a name that listing lacks.
Result<std::string> skin_data(std::string_view filename);
Result<std::string> url_data(const std::string& url);

// Folders.
Result<std::vector<records::CloudFolder>> folders();
Result<records::CloudFolder> folder_create(const std::string& name);
Result<records::CloudFolder> folder_rename(std::string_view id, const std::string& name);
Status folder_delete(std::string_view id);
Result<records::CloudFolder> folder_cover(std::string_view id, std::string_view data_base64);
Status skin_folder(std::string_view filename, const std::optional<std::string>& folder_id);

}  // namespace pellux::skins
