#pragma once
// A conversation's text messages: read with every encrypted text body decrypted, and sent only
// encrypted. Each eligible message costs its own key read, key fetch and derivation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/social.hpp"
#include "util/result.hpp"

namespace pellux::social {

inline constexpr std::string_view kUnreadableBodyText = "🔒 Message chiffré illisible";

// Same length and order as the service's list; a body that cannot be decrypted becomes
// kUnreadableBodyText and the rest go on.
Result<std::vector<records::SocialMessage>> social_messages(std::string_view uuid, std::string_view other,
                                                            const std::optional<std::string>& after);

// Encrypts first: any failure sends nothing. The answer carries the typed text in `body`.
Result<records::SocialMessage> social_send(std::string_view uuid, std::string_view to, std::string_view body);

}  // namespace pellux::social
