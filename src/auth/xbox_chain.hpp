#pragma once
// The Xbox Live, XSTS and Minecraft services chain: a Microsoft access token in, a Minecraft access
// token with its lifetime, the Minecraft profile and the Xbox user id out. Stores and logs nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/sign_in.hpp"
#include "util/result.hpp"

namespace pellux::auth {

// Fixed values of the services (never taken from the address overrides).
inline constexpr std::string_view kXboxSiteName = "user.auth.xboxlive.com";
inline constexpr std::string_view kXboxRelyingParty = "http://auth.xboxlive.com";
inline constexpr std::string_view kMinecraftRelyingParty = "rp://api.minecraftservices.com/";
inline constexpr std::uint64_t kDefaultTokenLifetimeSeconds = 86400;

inline constexpr std::string_view kServiceErrorText = "Erreur service Microsoft/Xbox/Minecraft";
inline constexpr std::string_view kNoClaimsText = "Xbox Live n'a pas renvoyé les claims attendus.";
inline constexpr std::string_view kNoUserHashText = "Xbox Live n'a pas renvoyé de user hash.";
inline constexpr std::string_view kProfileErrorText =
    "Impossible de récupérer le profil Minecraft. Vérifie que le compte possède Java Edition.";

struct MinecraftAuthResult {
  std::string access_token;  // Minecraft access token
  std::uint64_t expires_in = kDefaultTokenLifetimeSeconds;
  records::McProfile profile;
  std::optional<std::string> xuid;
};

// The four requests in order, each finished before the next; the first failure ends the chain.
Result<MinecraftAuthResult> xbox_minecraft_login_chain(std::string_view microsoft_access_token);

// Address of the Minecraft profile (also the skins commands' profile address).
std::string minecraft_profile_url();

}  // namespace pellux::auth
