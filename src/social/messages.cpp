/*
 * Reads and sends a conversation's messages through the service and applies end-to-end encryption
 * to text bodies. Reading decrypts each eligible body one by one and puts a placeholder in place
 * of any that fail; sending encrypts before any request, so an encryption failure sends nothing.
 */
#include "social/messages.hpp"

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "social/client.hpp"
#include "social/e2ee.hpp"

namespace pellux::social {
namespace {

bool is_encrypted_text(const records::SocialMessage& message) {
  // Bodies of other kinds, and text without the marker, are passed through unchanged.
  return message.kind == "text" && message.body.starts_with(kEncryptedMarker);
}

}  // namespace

Result<std::vector<records::SocialMessage>> social_messages(std::string_view uuid, std::string_view other,
                                                            const std::optional<std::string>& after) {
  // A missing `after` is sent as JSON null rather than left out.
  nlohmann::json data = {{"after", after ? nlohmann::json(*after) : nlohmann::json(nullptr)}, {"otherUuid", other}};
  PELLUX_TRY(nlohmann::json reply, social_api_request(uuid, "messages", data));
  PELLUX_TRY(std::vector<records::SocialMessage> list, records::from_tree<std::vector<records::SocialMessage>>(reply));
  for (records::SocialMessage& message : list) {
    if (!is_encrypted_text(message)) continue;
    auto plain = decrypt_text_body(uuid, other, message.body);
    // Each message gets its own key read, key fetch and derivation, so a missing friend key
    // replaces every encrypted body with the placeholder while the call still succeeds.
    message.body = plain ? std::move(*plain) : std::string(kUnreadableBodyText);
  }
  return list;
}

Result<records::SocialMessage> social_send(std::string_view uuid, std::string_view to, std::string_view body) {
  PELLUX_TRY(std::string encrypted, encrypt_text_body(uuid, to, body));
  nlohmann::json data = {{"body", std::move(encrypted)}, {"kind", "text"}, {"toUuid", to}};
  PELLUX_TRY(nlohmann::json reply, social_api_request(uuid, "send", data));
  PELLUX_TRY(records::SocialMessage message, records::from_tree<records::SocialMessage>(reply));
  // The returned body is the typed plain text, replacing the sealed body that the service echoed
  // back.
  message.body = std::string(body);
  return message;
}

}  // namespace pellux::social
