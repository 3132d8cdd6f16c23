#pragma once
// A fake of the maker's social service on a kit server: sign-in by Minecraft token, actions by
// the body's `action` under the `X-Pellux-Social-Token` session, and the realtime event stream.
// It keeps players, sessions, public keys, friendships, messages (ids as decimal strings such as
// "58") and tickets. Any answer can be replaced, kit faults included. The event stream stays open
// and sends a `message` event whenever a message for its player is stored.
//
//   FakeSocialService social;
//   ScopedServiceUrl url(net::Service::Social, social.base_url());
//   social.add_player("mc-token-a", {{"uuid", "a"}, {"username", "Alex"}, {"online", true}});
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fixture_server.hpp"

namespace pellux::testing {

class FakeSocialService {
 public:
  static constexpr std::string_view kSignInAction = "auth";  // the sign-in endpoint, as an action name
  static constexpr std::string_view kUploadAction = "upload";  // GET of an upload's bytes, as an action name

  // `dns_names`: further names on the HTTPS certificate (test names reached through net's seams).
  explicit FakeSocialService(FixtureServer::Scheme scheme = FixtureServer::Scheme::Http,
                             std::vector<std::string> dns_names = {});

  FixtureServer& server() { return server_; }
  const FixtureServer& server() const { return server_; }
  std::string base_url() const { return server_.base_url(); }

  // A player whose Minecraft access token signs in; `user` is the service's user object.
  void add_player(std::string minecraft_token, nlohmann::json user);
  // A session issued earlier (a player signed in on a former run).
  void add_session(const std::string& uuid, const std::string& session);
  // The session issued last for that uuid.
  std::optional<std::string> session_of(const std::string& uuid) const;
  // The `publicKey` value stored for that uuid (any JSON value; absent when never set).
  std::optional<nlohmann::json> public_key_of(const std::string& uuid) const;
  void set_public_key(const std::string& uuid, nlohmann::json value);
  void make_friends(const std::string& a, const std::string& b);
  // A pending request from `from` to `to`.
  void add_friend_request(const std::string& from, const std::string& to);
  // Every stored message, oldest first.
  nlohmann::json messages() const;
  // Stores a message as if `from` had sent it (no friendship needed), announces it on the event
  // streams of `to` and answers it. With `attachment`, its bytes are served as an upload that the
  // message's `attachmentUrl` names. With `attachment_path`, that URL has this path (an upload
  // served there only when `attachment` is given too).
  nlohmann::json add_message(const std::string& from, const std::string& to, const std::string& body,
                             const std::string& kind = "text", std::optional<std::string> attachment = std::nullopt,
                             std::optional<std::string> attachment_path = std::nullopt);

  // Every realtime ticket issued, oldest first.
  std::vector<std::string> tickets() const;
  struct EventStream {
    std::string ticket;
    bool open = true;       // false once the client left
    std::size_t sent = 0;   // `message` events written
  };
  // Every event stream served, oldest first.
  std::vector<EventStream> event_streams() const;

  // Replaces the answer of one action (kSignInAction for the sign-in); nullopt restores it.
  void override_action(std::string action, std::optional<Reply> reply);
  // Answers of that action (its own or an override) leave `delay` late; the action itself runs at
  // once. Zero restores prompt answers. kUploadAction delays every upload's bytes, as a slow link.
  void delay_action(std::string action, std::chrono::milliseconds delay);
  // Requests that named that action (kSignInAction: the sign-in requests), oldest first.
  std::vector<LoggedRequest> requests(std::string_view action) const;

  // Attachments: `send_image` and `send_skin` store a message of kind "image" or "skin" whose body
  // is the name and whose `attachmentUrl` is PELLUX_SOCIAL_URL + "/uploads/social/{id}.png", read
  // when the action runs; the decoded bytes are served there (GET, no session needed).
  // The bytes stored for an upload path, when any.
  std::optional<std::string> upload(const std::string& path) const;

 private:
  struct Friendship {
    std::string from, to;
    bool accepted = false;
  };

  Reply sign_in(const LoggedRequest& request);
  Reply action(const LoggedRequest& request);
  Reply run_action(const std::string& uuid, const std::string& name, const nlohmann::json& data);
  Reply events(const LoggedRequest& request);
  // Stores a message (lock held) and wakes the recipient's event streams.
  nlohmann::json store_message(nlohmann::json message);
  std::optional<Reply> attachment_action(const std::string& uuid, const std::string& name, const nlohmann::json& data);
  Reply serve_upload(const LoggedRequest& request);
  nlohmann::json user_of(const std::string& uuid) const;
  Friendship* friendship(const std::string& a, const std::string& b);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> uuid_by_token_;    // Minecraft token -> uuid
  std::map<std::string, nlohmann::json> users_;         // uuid -> user
  std::map<std::string, std::string> uuid_by_session_;  // session -> uuid
  std::map<std::string, std::string> session_by_uuid_;
  std::map<std::string, nlohmann::json> public_keys_;
  std::vector<Friendship> friendships_;
  nlohmann::json messages_ = nlohmann::json::array();
  std::map<std::string, std::string> tickets_;  // ticket -> uuid
  std::vector<std::string> ticket_order_;
  struct StreamState {
    std::string uuid;
    EventStream seen;
    std::size_t pending = 0;  // announcements not written yet
    bool started = false;
  };
  std::vector<std::shared_ptr<StreamState>> streams_;
  std::condition_variable announced_;
  std::map<std::string, Reply> overrides_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  unsigned long next_id_ = 57;
  std::map<std::string, std::string> uploads_;  // path -> bytes
  FixtureServer server_;
};

}  // namespace pellux::testing
