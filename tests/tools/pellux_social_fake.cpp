// pellux-social-fake: the kit's social fake as a program, for the browser flows.
//
//   pellux-social-fake SETUP.json
//
// Serves the social service on 127.0.0.1 and a free port, then a control server on another; prints
// both ports, each on its own line, and runs until SIGTERM or SIGINT.
//
// SETUP: {"players": [{"token": MINECRAFT_TOKEN, "user": USER}], "sessions": [[UUID, SESSION]],
//         "publicKeys": {UUID: KEY},
//         "friends": [[UUID, UUID]], "requests": [[FROM, TO]],
//         "messages": [{"from": UUID, "to": UUID, "body": TEXT, "kind": "text"[, "attachmentBase64": B64]
//                       [, "attachmentPath": PATH]}]}
// Control routes:
//   GET  /state     {"messages": [...], "tickets": [...], "streams": [{"ticket", "open", "sent"}],
//                    "requests": [{"method", "path", "query", "action", "body"}]}
//   POST /messages  {"from", "to", "body"[, "kind", "attachmentBase64", "attachmentPath"]}: stored as sent by `from`
//                   and announced on the event streams of `to`; answers the stored message. An
//                   array of them is stored in one go (a burst that one poll brings whole);
//                   answers the stored messages.
// A message's `attachmentBase64` is decoded and served as an upload that its `attachmentUrl` names;
// `attachmentPath` gives that address's path (nothing is served there without the bytes).
//   POST /delay     {"action", "ms"}: that action's answers leave `ms` late (0: at once again);
//                   "upload" delays the bytes of every upload.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_social.hpp"
#include "util/base64.hpp"
#include "tool_support.hpp"

namespace {

using pellux::testing::FakeSocialService;

// The decoded `attachmentBase64` of a message, when it has one.
std::optional<std::string> attachment_of(const nlohmann::json& m) {
  if (!m.contains("attachmentBase64")) return std::nullopt;
  auto bytes = pellux::util::base64_decode(m.at("attachmentBase64").get<std::string>());
  if (!bytes) throw std::runtime_error("attachmentBase64: " + bytes.error());
  return std::move(bytes).value();
}

std::optional<std::string> attachment_path_of(const nlohmann::json& m) {
  if (!m.contains("attachmentPath")) return std::nullopt;
  return m.at("attachmentPath").get<std::string>();
}
using pellux::testing::FixtureServer;
using pellux::testing::LoggedRequest;
using pellux::testing::Reply;

void set_up(FakeSocialService& social, const nlohmann::json& setup) {
  for (const nlohmann::json& player : setup.value("players", nlohmann::json::array())) {
    social.add_player(player.at("token").get<std::string>(), player.at("user"));
  }
  for (const nlohmann::json& pair : setup.value("sessions", nlohmann::json::array())) {
    social.add_session(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
  }
  const nlohmann::json keys = setup.value("publicKeys", nlohmann::json::object());
  for (auto& [uuid, key] : keys.items()) social.set_public_key(uuid, key);
  for (const nlohmann::json& pair : setup.value("friends", nlohmann::json::array())) {
    social.make_friends(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
  }
  for (const nlohmann::json& pair : setup.value("requests", nlohmann::json::array())) {
    social.add_friend_request(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
  }
  for (const nlohmann::json& m : setup.value("messages", nlohmann::json::array())) {
    social.add_message(m.at("from").get<std::string>(), m.at("to").get<std::string>(), m.at("body").get<std::string>(),
                       m.value("kind", "text"), attachment_of(m), attachment_path_of(m));
  }
}

nlohmann::json state_of(const FakeSocialService& social) {
  nlohmann::json requests = nlohmann::json::array();
  for (const LoggedRequest& r : social.server().log()) {
    nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
    nlohmann::json action = body.is_object() && body.contains("action") ? body["action"] : nlohmann::json();
    requests.push_back({{"method", r.method}, {"path", r.path}, {"query", r.query}, {"action", action}, {"body", r.body}});
  }
  nlohmann::json streams = nlohmann::json::array();
  for (const auto& stream : social.event_streams()) {
    streams.push_back({{"ticket", stream.ticket}, {"open", stream.open}, {"sent", stream.sent}});
  }
  return {{"messages", social.messages()}, {"tickets", social.tickets()}, {"streams", streams}, {"requests", requests}};
}

bool is_message(const nlohmann::json& m) {
  return m.is_object() && m.contains("from") && m["from"].is_string() && m.contains("to") && m["to"].is_string() &&
         m.contains("body") && m["body"].is_string();
}

Reply add_message(FakeSocialService& social, const LoggedRequest& request) {
  nlohmann::json m = nlohmann::json::parse(request.body, nullptr, false);
  const nlohmann::json batch = m.is_array() ? m : nlohmann::json::array({m});
  // Every message is read before any is stored: a bad one stores none.
  std::vector<std::optional<std::string>> attachments;
  std::vector<std::optional<std::string>> paths;
  for (const nlohmann::json& one : batch) {
    if (!is_message(one)) return Reply::status_only(400, "from, to and body (texts) expected");
    try {
      attachments.push_back(attachment_of(one));
      paths.push_back(attachment_path_of(one));
    } catch (const std::exception& e) {
      return Reply::status_only(400, e.what());
    }
  }
  nlohmann::json stored = nlohmann::json::array();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const nlohmann::json& one = batch[i];
    stored.push_back(social.add_message(one["from"].get<std::string>(), one["to"].get<std::string>(),
                                        one["body"].get<std::string>(), one.value("kind", "text"),
                                        std::move(attachments[i]), std::move(paths[i])));
  }
  return Reply::json(m.is_array() ? stored : stored.at(0));
}

Reply delay_action(FakeSocialService& social, const LoggedRequest& request) {
  nlohmann::json d = nlohmann::json::parse(request.body, nullptr, false);
  if (!d.is_object() || !d.contains("action") || !d["action"].is_string() || !d.contains("ms") ||
      !d["ms"].is_number_unsigned()) {
    return Reply::status_only(400, "action (text) and ms (whole number) expected");
  }
  social.delay_action(d["action"].get<std::string>(), std::chrono::milliseconds(d["ms"].get<std::uint64_t>()));
  return Reply::json(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pellux-social-fake SETUP.json\n";
    return 2;
  }
  sigset_t stop_signals = pellux::tools::block_stop_signals();
  try {
    nlohmann::json setup = nlohmann::json::parse(pellux::tools::read_all(argv[1]));
    FakeSocialService social;
    // Attachment addresses name the service the way the launcher reaches it.
    ::setenv("PELLUX_SOCIAL_URL", social.base_url().c_str(), 1);
    set_up(social, setup);
    FixtureServer control;
    control.route("GET", "/state", [&](const LoggedRequest&) { return Reply::json(state_of(social)); });
    control.route("POST", "/messages", [&](const LoggedRequest& r) { return add_message(social, r); });
    control.route("POST", "/delay", [&](const LoggedRequest& r) { return delay_action(social, r); });
    std::cout << social.server().port() << "\n" << control.port() << std::endl;
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    control.stop();
    social.server().stop();
  } catch (const std::exception& e) {
    std::cerr << "pellux-social-fake: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
