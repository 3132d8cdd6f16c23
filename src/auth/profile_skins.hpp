#pragma once
// Skins of the active account's Minecraft profile: list, apply by address, upload a PNG. Player
// names for skins are kept locally in `skin-names.json`.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/account.hpp"
#include "records/sign_in.hpp"
#include "util/result.hpp"

namespace pellux::auth {

inline constexpr std::string_view kNoActiveAccountText = "Aucun compte Minecraft actif.";
inline constexpr std::size_t kMaxSkinBytes = 2'000'000;

// "slim" for SLIM in any ASCII case, else "classic".
std::string skin_variant_wire(std::string_view variant);
// The profile's skins as the page lists them, names joined in from `names`.
std::vector<records::MinecraftSkinEntry> skin_entries(const records::McProfile& profile,
                                                      const records::SkinNames& names);
// The upload's file checks, in order: Base64 (after the first comma), size, PNG signature,
// 64x64 or 64x32. Answers the decoded bytes.
Result<std::string> decode_skin_upload(std::string_view data_base64);

Result<std::vector<records::MinecraftSkinEntry>> fetch_active_minecraft_profile();
Result<std::vector<records::MinecraftSkinEntry>> apply_minecraft_skin(const std::string& url,
                                                                      const std::string& variant);
Result<std::vector<records::MinecraftSkinEntry>> upload_minecraft_skin(const std::string& data_base64,
                                                                       const std::string& variant,
                                                                       const std::optional<std::string>& name);

}  // namespace pellux::auth
