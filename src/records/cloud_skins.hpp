/*
 * Declares the records of the cloud skins service and the field tables the shared codec reads and
 * writes them with. The service's replies are read into wrapper records, and the user, skin or
 * folder inside them is written compact by the serialize helpers at the end. No helper takes a
 * wrapper, so the token in the login reply is never written here.
 */
#pragma once
// Records of the cloud skins service: its user, skins and folders (answered to the page) and the
// reply wrappers they arrive in (read only; the wrappers and the token never reach the page).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/codec.hpp"

namespace pellux::records {

// All three fields are required, so a user object without email fails to read.
struct PelluxUser {
  std::string id;
  std::string username;
  std::string email;
};

// No id: the file name identifies a skin.
struct CloudSkin {
  std::string filename;
  std::string name;
  std::string model;  // as the service stores it ("steve" or "alex" on upload)
  std::string url;
  // Read with the i64 integer reader, so a negative count of any size still fits.
  std::int64_t createdAt = 0;  // carried unchanged
  // A missing key and null both read as nothing. Nothing is written back as null, not left out.
  std::optional<std::string> folderId;
};

struct CloudFolder {
  std::string id;
  std::string name;
  // Like folderId: missing or null reads as nothing, and it is written as null.
  std::optional<std::string> coverUrl;
  std::int64_t createdAt = 0;  // carried unchanged
};

struct LoginReply {
  std::string token;
  PelluxUser user;
};
struct MeReply {
  PelluxUser user;
};
struct SkinsReply {
  std::vector<CloudSkin> skins;
};
struct SkinReply {
  CloudSkin skin;
};
struct FoldersReply {
  std::vector<CloudFolder> folders;
};
struct FolderReply {
  CloudFolder folder;
};

// Field order sets the key order of written JSON and the element order of the array form.
template <>
struct RecordDef<PelluxUser> {
  static constexpr std::string_view name = "PelluxUser";
  static constexpr auto fields = std::tuple{
      required("id", &PelluxUser::id),
      required("username", &PelluxUser::username),
      required("email", &PelluxUser::email),
  };
};

template <>
struct RecordDef<CloudSkin> {
  static constexpr std::string_view name = "CloudSkin";
  // In the array form all six elements are needed: folderId is optional but not omittable at the
  // end, so a five-element array fails with an invalid length for a struct CloudSkin with 6
  // elements.
  static constexpr auto fields = std::tuple{
      required("filename", &CloudSkin::filename),
      required("name", &CloudSkin::name),
      required("model", &CloudSkin::model),
      required("url", &CloudSkin::url),
      required("createdAt", &CloudSkin::createdAt),
      optional("folderId", &CloudSkin::folderId),
  };
};

template <>
struct RecordDef<CloudFolder> {
  static constexpr std::string_view name = "CloudFolder";
  static constexpr auto fields = std::tuple{
      required("id", &CloudFolder::id),
      required("name", &CloudFolder::name),
      optional("coverUrl", &CloudFolder::coverUrl),
      required("createdAt", &CloudFolder::createdAt),
  };
};

template <>
struct RecordDef<LoginReply> {
  static constexpr std::string_view name = "LoginReply";
  // Keys match exactly, with no alias, so "Token" is skipped as unknown and the read then fails
  // with missing field `token`.
  static constexpr auto fields = std::tuple{
      required("token", &LoginReply::token),
      required("user", &LoginReply::user),
  };
};

template <>
struct RecordDef<MeReply> {
  static constexpr std::string_view name = "MeReply";
  // Keys other than user are skipped.
  static constexpr auto fields = std::tuple{required("user", &MeReply::user)};
};

template <>
struct RecordDef<SkinsReply> {
  static constexpr std::string_view name = "SkinsReply";
  // An empty array gives no skins, while one bad skin fails the whole reply.
  static constexpr auto fields = std::tuple{required("skins", &SkinsReply::skins)};
};

template <>
struct RecordDef<SkinReply> {
  static constexpr std::string_view name = "SkinReply";
  static constexpr auto fields = std::tuple{required("skin", &SkinReply::skin)};
};

template <>
struct RecordDef<FoldersReply> {
  static constexpr std::string_view name = "FoldersReply";
  static constexpr auto fields = std::tuple{required("folders", &FoldersReply::folders)};
};

template <>
struct RecordDef<FolderReply> {
  static constexpr std::string_view name = "FolderReply";
  static constexpr auto fields = std::tuple{required("folder", &FolderReply::folder)};
};

// Compact output: a folder with no cover writes
// {"id":"f","name":"N","coverUrl":null,"createdAt":0}.
inline std::string serialize_pellux_user_result(const PelluxUser& u) { return to_compact(u); }
inline std::string serialize_cloud_skin_result(const CloudSkin& s) { return to_compact(s); }
// An empty list writes an empty JSON array.
inline std::string serialize_cloud_skin_list(const std::vector<CloudSkin>& l) { return to_compact(l); }
inline std::string serialize_cloud_folder_result(const CloudFolder& f) { return to_compact(f); }
inline std::string serialize_cloud_folder_list(const std::vector<CloudFolder>& l) { return to_compact(l); }

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_CLOUD_SKINS_RECORDS(X) \
  X(PelluxUser, "PelluxUser") \
  X(CloudSkin, "CloudSkin") \
  X(std::vector<CloudSkin>, "CloudSkinList") \
  X(CloudFolder, "CloudFolder") \
  X(std::vector<CloudFolder>, "CloudFolderList") \
  X(LoginReply, "LoginReply") \
  X(MeReply, "MeReply") \
  X(SkinsReply, "SkinsReply") \
  X(SkinReply, "SkinReply") \
  X(FoldersReply, "FoldersReply") \
  X(FolderReply, "FolderReply")
// PELLUX_EXTERN_CODEC ignores each entry's second argument. The two vector entries let the list
// helpers above use the shared codec too.
PELLUX_CLOUD_SKINS_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
