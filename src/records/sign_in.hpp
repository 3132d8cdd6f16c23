#pragma once
// Replies of the sign-in chain: Microsoft token endpoint, Xbox Live user authentication and XSTS,
// Minecraft services login and profile. Only the keys the chain uses are read; the launcher never
// writes these records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/codec.hpp"

namespace pellux::records {

// Microsoft token endpoint (authorization-code and refresh-token exchanges), read from the tree.
struct OAuthToken {
  std::string access_token;
  std::optional<std::string> refresh_token;  // required at sign-in, kept from before at refresh
};

// One user entry of the Xbox claims.
struct Xui {
  std::optional<std::string> uhs;  // user hash (user authentication reply)
  std::optional<std::string> xid;  // Xbox user id (XSTS reply)
};

struct XboxClaims {
  std::optional<std::vector<Xui>> xui;  // the chain looks at the last entry only
};

// Xbox Live user authentication and XSTS authorization replies; the two keys are capitalised.
struct XboxToken {
  std::string Token;
  std::optional<XboxClaims> DisplayClaims;
};

// Minecraft services login.
struct McLogin {
  std::string access_token;
  std::optional<std::uint64_t> expires_in;  // seconds; the chain takes 86400 when absent
};

// One skin of the Minecraft profile.
struct Skin {
  std::optional<std::string> id;
  std::string url;
  std::optional<std::string> state;    // "ACTIVE" for the worn skin
  std::optional<std::string> variant;  // "CLASSIC" or "SLIM" as the service writes it
};

// Minecraft services profile.
struct McProfile {
  std::string id;
  std::string name;
  std::optional<std::vector<Skin>> skins;  // absent or null: no skins
};

template <>
struct RecordDef<OAuthToken> {
  static constexpr std::string_view name = "OAuthToken";
  static constexpr auto fields = std::tuple{
      required("access_token", &OAuthToken::access_token),
      optional("refresh_token", &OAuthToken::refresh_token),
  };
};

template <>
struct RecordDef<Xui> {
  static constexpr std::string_view name = "Xui";
  static constexpr auto fields = std::tuple{
      optional("uhs", &Xui::uhs),
      optional("xid", &Xui::xid),
  };
};

template <>
struct RecordDef<XboxClaims> {
  static constexpr std::string_view name = "XboxClaims";
  static constexpr auto fields = std::tuple{
      optional("xui", &XboxClaims::xui),
  };
};

template <>
struct RecordDef<XboxToken> {
  static constexpr std::string_view name = "XboxToken";
  static constexpr auto fields = std::tuple{
      required("Token", &XboxToken::Token),
      optional("DisplayClaims", &XboxToken::DisplayClaims),
  };
};

template <>
struct RecordDef<McLogin> {
  static constexpr std::string_view name = "McLogin";
  static constexpr auto fields = std::tuple{
      required("access_token", &McLogin::access_token),
      optional("expires_in", &McLogin::expires_in),
  };
};

template <>
struct RecordDef<Skin> {
  static constexpr std::string_view name = "Skin";
  static constexpr auto fields = std::tuple{
      optional("id", &Skin::id),
      required("url", &Skin::url),
      optional("state", &Skin::state),
      optional("variant", &Skin::variant),
  };
};

template <>
struct RecordDef<McProfile> {
  static constexpr std::string_view name = "McProfile";
  static constexpr auto fields = std::tuple{
      required("id", &McProfile::id),
      required("name", &McProfile::name),
      optional("skins", &McProfile::skins),
  };
};

// Reply bodies read as text (failures carry their position).
inline Result<XboxToken> visit_xbox_token(std::string_view body) { return from_text<XboxToken>(body); }
inline Result<McLogin> visit_mc_login(std::string_view body) { return from_text<McLogin>(body); }
inline Result<McProfile> visit_mc_profile(std::string_view body) { return from_text<McProfile>(body); }
// The token endpoint's reply is parsed into a tree first (failures carry no position).
inline Result<OAuthToken> read_oauth_token(const nlohmann::json& tree) { return from_tree<OAuthToken>(tree); }

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_SIGN_IN_RECORDS(X) \
  X(OAuthToken, "OAuthToken") \
  X(XboxToken, "XboxToken") \
  X(XboxClaims, "XboxClaims") \
  X(Xui, "Xui") \
  X(McLogin, "McLogin") \
  X(McProfile, "McProfile") \
  X(Skin, "Skin")
PELLUX_SIGN_IN_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
