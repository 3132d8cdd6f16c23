#pragma once
// Records of the social service, read from the `data` value of its replies (already a tree) and
// answered to the page unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/codec.hpp"

namespace pellux::records {

struct SocialUser {
  std::string uuid;  // the player's Minecraft uuid, as the stored account writes it
  std::string username;
  std::optional<std::string> skinUrl;
  bool online = false;
};

struct FriendEntry {
  SocialUser user;
  std::string status;                    // "pending" or "accepted"; others pass through
  std::optional<std::string> direction;  // the page tests for "incoming"
};

struct SocialMessage {
  std::string id;  // decimal integer carried as a JSON string
  std::string senderUuid;
  std::string recipientUuid;
  std::string kind;  // "text", "image", "skin"; others pass through
  std::string body;
  std::optional<std::string> attachmentUrl;
  std::string createdAt;  // the service's time stamp, unchanged
};

template <>
struct RecordDef<SocialUser> {
  static constexpr std::string_view name = "SocialUser";
  static constexpr auto fields = std::tuple{
      required("uuid", &SocialUser::uuid),
      required("username", &SocialUser::username),
      optional("skinUrl", &SocialUser::skinUrl),
      required("online", &SocialUser::online),
  };
};

template <>
struct RecordDef<FriendEntry> {
  static constexpr std::string_view name = "FriendEntry";
  static constexpr auto fields = std::tuple{
      required("user", &FriendEntry::user),
      required("status", &FriendEntry::status),
      optional("direction", &FriendEntry::direction),
  };
};

template <>
struct RecordDef<SocialMessage> {
  static constexpr std::string_view name = "SocialMessage";
  static constexpr auto fields = std::tuple{
      required("id", &SocialMessage::id),
      required("senderUuid", &SocialMessage::senderUuid),
      required("recipientUuid", &SocialMessage::recipientUuid),
      required("kind", &SocialMessage::kind),
      required("body", &SocialMessage::body),
      optional("attachmentUrl", &SocialMessage::attachmentUrl),
      required("createdAt", &SocialMessage::createdAt),
  };
};

inline std::string serialize_social_user_result(const SocialUser& u) { return to_compact(u); }
inline std::string serialize_social_users(const std::vector<SocialUser>& l) { return to_compact(l); }
inline std::string serialize_friends(const std::vector<FriendEntry>& l) { return to_compact(l); }
inline std::string serialize_social_message_result(const SocialMessage& m) { return to_compact(m); }
inline std::string serialize_social_messages(const std::vector<SocialMessage>& l) { return to_compact(l); }

// Codecs compiled once, in the records library (see codec.hpp).
#define PELLUX_SOCIAL_RECORDS(X) \
  X(SocialUser, "SocialUser") \
  X(std::vector<SocialUser>, "SocialUserList") \
  X(FriendEntry, "FriendEntry") \
  X(std::vector<FriendEntry>, "FriendEntryList") \
  X(SocialMessage, "SocialMessage") \
  X(std::vector<SocialMessage>, "SocialMessageList")
PELLUX_SOCIAL_RECORDS(PELLUX_EXTERN_CODEC)

}  // namespace pellux::records
