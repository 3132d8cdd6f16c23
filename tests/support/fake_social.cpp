/*
 * Plays the social service on a FixtureServer: a sign-in route, one action route, a held-open
 * event stream and an upload route, all sharing state behind mutex_. A test registers players with
 * add_player; sign-in trades a Minecraft token for a session, and each action must carry that
 * session in the X-Pellux-Social-Token header. A realtime_ticket action issues the ticket that
 * opens the event stream. store_message counts a pending event on every open stream of the
 * recipient and wakes the stream writers through announced_. Per-action overrides replace a reply
 * outright, and per-action delays hold a reply back.
 */
#include "support/fake_social.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "util/base64.hpp"

namespace pellux::testing {
namespace {

constexpr std::string_view kSignInPath = "/api/social-auth.php";
constexpr std::string_view kActionPath = "/api/social.php";
constexpr std::string_view kEventsPath = "/api/social-events.php";
constexpr std::string_view kUploadPrefix = "/uploads/social/";
// The page's scheme, allowed to open the event stream.
constexpr std::string_view kAppOrigin = "pellux://localhost";

// Every reply shares one envelope: ok true with data, or ok false with an error text under the
// given HTTP status.
Reply ok(nlohmann::json data) { return Reply::json({{"ok", true}, {"data", std::move(data)}}); }

Reply refused(int status, std::string error) {
  Reply reply = Reply::json({{"ok", false}, {"error", std::move(error)}});
  reply.status = status;
  return reply;
}

// Yields an empty string when data is not an object, lacks the key or holds a non-string there, so
// callers treat empty as missing.
std::string text_member(const nlohmann::json& data, const char* key) {
  if (!data.is_object()) return {};
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Each char goes to tolower as unsigned char, since a negative char value would be outside what
// tolower accepts.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// The handlers capture this, so the routes reach the shared state only while this object lives;
// serve_upload looks the full request path up in uploads_.
FakeSocialService::FakeSocialService(FixtureServer::Scheme scheme, std::vector<std::string> dns_names)
    : server_(scheme, std::move(dns_names)) {
  server_.route("POST", std::string(kSignInPath), [this](const LoggedRequest& r) { return sign_in(r); });
  server_.route("POST", std::string(kActionPath), [this](const LoggedRequest& r) { return action(r); });
  server_.route("GET", std::string(kEventsPath), [this](const LoggedRequest& r) { return events(r); });
  server_.route("GET", std::string(kUploadPrefix) + "*", [this](const LoggedRequest& r) { return serve_upload(r); });
}

// The user must hold a string uuid, or at() throws. Adding the same token again points it at the
// new uuid.
void FakeSocialService::add_player(std::string minecraft_token, nlohmann::json user) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string uuid = user.at("uuid").get<std::string>();
  uuid_by_token_[std::move(minecraft_token)] = uuid;
  users_[uuid] = std::move(user);
}

// An earlier session of the same uuid stays in uuid_by_session_ and keeps working; sign_in, by
// contrast, drops it.
void FakeSocialService::add_session(const std::string& uuid, const std::string& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  uuid_by_session_[session] = uuid;
  session_by_uuid_[uuid] = session;
}

std::optional<std::string> FakeSocialService::session_of(const std::string& uuid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = session_by_uuid_.find(uuid);
  if (it == session_by_uuid_.end()) return std::nullopt;
  return it->second;
}

std::optional<nlohmann::json> FakeSocialService::public_key_of(const std::string& uuid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = public_keys_.find(uuid);
  if (it == public_keys_.end()) return std::nullopt;
  return it->second;
}

void FakeSocialService::set_public_key(const std::string& uuid, nlohmann::json value) {
  std::lock_guard<std::mutex> lock(mutex_);
  public_keys_[uuid] = std::move(value);
}

// A link in either direction, even a pending request from b to a, is turned accepted rather than
// duplicated.
void FakeSocialService::make_friends(const std::string& a, const std::string& b) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Friendship* existing = friendship(a, b)) {
    existing->accepted = true;
    return;
  }
  friendships_.push_back({a, b, true});
}

// Does nothing when any link between the two exists, whichever way it points.
void FakeSocialService::add_friend_request(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!friendship(from, to)) friendships_.push_back({from, to, false});
}

nlohmann::json FakeSocialService::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

// With only attachment_path, the URL is built but no bytes are stored, so serve_upload answers 404
// for it. With only attachment, the path comes from the id: next_id_ 5 gives
// "/uploads/social/5.png".
nlohmann::json FakeSocialService::add_message(const std::string& from, const std::string& to, const std::string& body,
                                              const std::string& kind, std::optional<std::string> attachment,
                                              std::optional<std::string> attachment_path) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string id = std::to_string(next_id_++);
  nlohmann::json address = nullptr;
  if (attachment || attachment_path) {
    std::string path = attachment_path.value_or(std::string(kUploadPrefix) + id + ".png");
    if (attachment) uploads_[path] = std::move(*attachment);
    address = net::base_url(net::Service::Social) + path;
  }
  // The seconds run from 10 to 59 and wrap every 50 messages: with 52 stored, 10 + 52 % 50 gives
  // 12.
  return store_message({{"id", id},
                        {"senderUuid", from},
                        {"recipientUuid", to},
                        {"kind", kind},
                        {"body", body},
                        {"attachmentUrl", address},
                        {"createdAt", "2024-05-01 09:00:" + std::to_string(10 + messages_.size() % 50)}});
}

std::vector<std::string> FakeSocialService::tickets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ticket_order_;
}

std::vector<FakeSocialService::EventStream> FakeSocialService::event_streams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<EventStream> out;
  for (const auto& stream : streams_) out.push_back(stream->seen);
  return out;
}

// Callers must already hold mutex_. Only open streams of the recipient count the message, and
// notify_all wakes their writers waiting in announced_.
nlohmann::json FakeSocialService::store_message(nlohmann::json message) {
  messages_.push_back(message);
  for (const auto& stream : streams_) {
    if (stream->seen.open && stream->uuid == message["recipientUuid"]) ++stream->pending;
  }
  announced_.notify_all();
  return message;
}

// Passing no reply removes the override for that action.
void FakeSocialService::override_action(std::string action, std::optional<Reply> reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (reply) overrides_[std::move(action)] = std::move(*reply);
  else overrides_.erase(action);
}

// Sign-in requests match on their path alone; the others match on the action field of their JSON
// body, and a body that is not JSON matches no action.
std::vector<LoggedRequest> FakeSocialService::requests(std::string_view action) const {
  std::vector<LoggedRequest> out;
  for (LoggedRequest& request : server_.log()) {
    if (action == kSignInAction) {
      if (request.path == kSignInPath) out.push_back(std::move(request));
      continue;
    }
    if (request.path != kActionPath) continue;
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_object() && text_member(body, "action") == action) out.push_back(std::move(request));
  }
  return out;
}

// An override stored under kSignInAction answers before the token is checked. The previous session
// of the player is dropped, so only the newest works: next_id_ 3 and uuid "u1" give "sess-3-u1".
Reply FakeSocialService::sign_in(const LoggedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = overrides_.find(std::string(kSignInAction)); it != overrides_.end()) return it->second;
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  auto player = uuid_by_token_.find(text_member(body, "minecraftAccessToken"));
  if (player == uuid_by_token_.end()) return refused(403, "Token Minecraft refusé");
  const std::string& uuid = player->second;
  if (auto old = session_by_uuid_.find(uuid); old != session_by_uuid_.end()) uuid_by_session_.erase(old->second);
  std::string session = "sess-" + std::to_string(next_id_++) + "-" + uuid;
  uuid_by_session_[session] = uuid;
  session_by_uuid_[uuid] = session;
  return ok({{"token", session}, {"user", users_.at(uuid)}});
}

// A zero or negative delay removes the delay for that action.
void FakeSocialService::delay_action(std::string action, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (delay.count() > 0) delays_[std::move(action)] = delay;
  else delays_.erase(action);
}

Reply FakeSocialService::action(const LoggedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  std::string name = text_member(body, "action");
  // An override answers before the session is checked, so it applies even to a request without a
  // valid session.
  Reply reply = [&] {
    if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
    auto session = uuid_by_session_.find(request.header("X-Pellux-Social-Token").value_or(""));
    if (session == uuid_by_session_.end()) return refused(401, "Session Pellux Social invalide");
    return run_action(session->second, name, body.is_object() && body.contains("data") ? body["data"] : nullptr);
  }();
  // The server waits after the handler returned, so other requests go on meanwhile.
  if (auto it = delays_.find(name); it != delays_.end()) reply.delay = it->second;
  return reply;
}

// Callers hold mutex_. Attachment actions go first; any name handled below none of the branches
// gets 400.
Reply FakeSocialService::run_action(const std::string& uuid, const std::string& name, const nlohmann::json& data) {
  if (auto attached = attachment_action(uuid, name, data)) return std::move(*attached);
  std::string target = text_member(data, "targetUuid");
  if (name == "me") return ok(user_of(uuid));
  // The match is a case-insensitive substring of the username and leaves out the caller; an empty
  // q matches every other user.
  if (name == "search") {
    std::string q = lower(text_member(data, "q"));
    nlohmann::json found = nlohmann::json::array();
    for (const auto& [id, user] : users_) {
      if (id != uuid && lower(user.value("username", "")).find(q) != std::string::npos) found.push_back(user);
    }
    return ok(found);
  }
  if (name == "friends") {
    nlohmann::json list = nlohmann::json::array();
    // A link lists as incoming when the caller is its receiver, and as pending until accepted.
    for (const Friendship& f : friendships_) {
      if (f.from != uuid && f.to != uuid) continue;
      const std::string& other = f.from == uuid ? f.to : f.from;
      list.push_back({{"user", user_of(other)},
                      {"status", f.accepted ? "accepted" : "pending"},
                      {"direction", f.to == uuid ? "incoming" : "outgoing"}});
    }
    return ok(list);
  }
  // An unknown target or the caller itself gets 404. Requesting back someone who already asked
  // accepts their request; any other existing link is left as it is, and both cases answer ok.
  if (name == "friend_request") {
    if (!users_.count(target) || target == uuid) return refused(404, "Joueur introuvable");
    if (Friendship* f = friendship(uuid, target)) {
      if (f->to == uuid) f->accepted = true;
      return ok(nullptr);
    }
    friendships_.push_back({uuid, target, false});
    return ok(nullptr);
  }
  if (name == "friend_accept") {
    Friendship* f = friendship(uuid, target);
    if (!f || f->to != uuid) return refused(404, "Demande introuvable");
    f->accepted = true;
    return ok(nullptr);
  }
  // Removes the link in either direction, pending or accepted.
  if (name == "friend_remove") {
    auto it = std::find_if(friendships_.begin(), friendships_.end(), [&](const Friendship& f) {
      return (f.from == uuid && f.to == target) || (f.from == target && f.to == uuid);
    });
    if (it == friendships_.end()) return refused(404, "Ami introuvable");
    friendships_.erase(it);
    return ok(nullptr);
  }
  // An empty after returns the whole conversation; otherwise the whole text must be digits, so
  // "12x" gets 400. Ids compare as numbers, so "10" comes after "9".
  if (name == "messages") {
    std::string other = text_member(data, "otherUuid");
    std::string after = text_member(data, "after");
    unsigned long after_id = 0;
    if (!after.empty()) {
      char* end = nullptr;
      after_id = std::strtoul(after.c_str(), &end, 10);
      if (*end != '\0') return refused(400, "after invalide");
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& m : messages_) {
      bool pair = (m["senderUuid"] == uuid && m["recipientUuid"] == other) ||
                  (m["senderUuid"] == other && m["recipientUuid"] == uuid);
      if (pair && std::strtoul(m["id"].get<std::string>().c_str(), nullptr, 10) > after_id) list.push_back(m);
    }
    return ok(list);
  }
  // A pending request is not enough: only an accepted friendship may send.
  if (name == "send") {
    std::string to = text_member(data, "toUuid");
    Friendship* f = friendship(uuid, to);
    if (!f || !f->accepted) return refused(403, "Vous n'êtes pas amis.");
    nlohmann::json message = {{"id", std::to_string(next_id_++)},
                              {"senderUuid", uuid},
                              {"recipientUuid", to},
                              {"kind", text_member(data, "kind")},
                              {"body", text_member(data, "body")},
                              {"attachmentUrl", nullptr},
                              {"createdAt", "2024-05-01 10:00:" + std::to_string(10 + messages_.size() % 50)}};
    return ok(store_message(std::move(message)));
  }
  // Nothing here erases a ticket, so the same ticket can open several streams; ticket_order_ keeps
  // the order of issue.
  if (name == "realtime_ticket") {
    std::string ticket = "ticket-" + std::to_string(next_id_++);
    tickets_[ticket] = uuid;
    ticket_order_.push_back(ticket);
    return ok({{"ticket", ticket}});
  }
  // A missing publicKey stores null for the caller.
  if (name == "e2ee_key_set") {
    public_keys_[uuid] = data.is_object() && data.contains("publicKey") ? data["publicKey"] : nullptr;
    return ok(nullptr);
  }
  if (name == "e2ee_key_get") {
    auto key = public_keys_.find(target);
    // An unknown target gives an empty object; a stored null key gives publicKey null.
    return ok(key == public_keys_.end() ? nlohmann::json::object() : nlohmann::json{{"publicKey", key->second}});
  }
  return refused(400, "Action inconnue");
}

// The stream state is shared between streams_, which store_message and event_streams read, and the
// writer below, so it lives as long as either holds it.
Reply FakeSocialService::events(const LoggedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string ticket = request.param("ticket").value_or("");
  auto owner = tickets_.find(ticket);
  if (owner == tickets_.end()) return refused(403, "Ticket invalide");
  auto state = std::make_shared<StreamState>();
  state->uuid = owner->second;
  state->seen.ticket = ticket;
  streams_.push_back(state);
  // Held open: the reconnect delay first, then one event per message stored for this player, and
  // a comment between them so that a client that left is noticed at the next write.
  Reply reply = Reply::bytes("", "text/event-stream");
  reply.stream = [this, state](const Reply::StreamWrite& write) {
    std::unique_lock<std::mutex> held(mutex_);
    std::string out = ": ping\n\n";
    std::size_t events = 0;
    // The first write only sends the retry delay. Later writes wait up to 200 ms for pending
    // messages, sending one data event each, and fall back to the ping comment on timeout.
    if (!std::exchange(state->started, true)) {
      out = "retry: 1000\n\n";
    } else if (announced_.wait_for(held, std::chrono::milliseconds(200), [&] { return state->pending > 0; })) {
      events = std::exchange(state->pending, 0);
      out.clear();
      for (std::size_t i = 0; i < events; ++i) out += "data: {\"type\":\"message\"}\n\n";
    }
    // The lock is released during the write so that a slow client does not block other handlers
    // from storing messages.
    held.unlock();
    bool written = write(out);
    held.lock();
    // Only a successful write counts its events as sent; a failed one closes the stream, so
    // store_message stops counting messages for it.
    if (written) state->seen.sent += events;
    else state->seen.open = false;
    return written;
  };
  return std::move(reply).with_header("Access-Control-Allow-Origin", std::string(kAppOrigin));
}

// An unknown uuid gets an offline placeholder whose username is the uuid itself.
nlohmann::json FakeSocialService::user_of(const std::string& uuid) const {
  auto it = users_.find(uuid);
  if (it != users_.end()) return it->second;
  return {{"uuid", uuid}, {"username", uuid}, {"skinUrl", nullptr}, {"online", false}};
}

// Finds the link whichever way it points. The pointer aims into friendships_, so callers use it
// before any push_back or erase there.
FakeSocialService::Friendship* FakeSocialService::friendship(const std::string& a, const std::string& b) {
  for (Friendship& f : friendships_) {
    if ((f.from == a && f.to == b) || (f.from == b && f.to == a)) return &f;
  }
  return nullptr;
}

// Attachments.

std::optional<std::string> FakeSocialService::upload(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uploads_.find(path);
  if (it == uploads_.end()) return std::nullopt;
  return it->second;
}

// Only send_image and send_skin are handled here; every other name returns nullopt so run_action
// goes on. They need an accepted friendship and valid base64, then store the bytes under the new
// id and send a message of kind image or skin.
std::optional<Reply> FakeSocialService::attachment_action(const std::string& uuid, const std::string& name,
                                                          const nlohmann::json& data) {
  if (name != "send_image" && name != "send_skin") return std::nullopt;
  std::string to = text_member(data, "toUuid");
  Friendship* f = friendship(uuid, to);
  if (!f || !f->accepted) return refused(403, "Vous n'êtes pas amis.");
  auto bytes = util::base64_decode(text_member(data, "dataBase64"));
  if (!bytes) return refused(400, "Fichier invalide");
  std::string id = std::to_string(next_id_++);
  std::string path = std::string(kUploadPrefix) + id + ".png";
  uploads_[path] = std::move(*bytes);
  nlohmann::json message = {{"id", id},
                            {"senderUuid", uuid},
                            {"recipientUuid", to},
                            {"kind", name == "send_image" ? "image" : "skin"},
                            {"body", text_member(data, "name")},
                            {"attachmentUrl", net::base_url(net::Service::Social) + path},
                            {"createdAt", "2024-05-01 11:00:" + std::to_string(10 + messages_.size() % 50)}};
  return ok(store_message(std::move(message)));
}

// An unknown path gets a bare 404. A delay set under kUploadAction holds back every upload fetch,
// found or not.
Reply FakeSocialService::serve_upload(const LoggedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uploads_.find(request.path);
  Reply reply = it == uploads_.end() ? Reply::status_only(404) : Reply::bytes(it->second, "image/png");
  if (auto late = delays_.find(std::string(kUploadAction)); late != delays_.end()) reply.delay = late->second;
  return reply;
}

}  // namespace pellux::testing
