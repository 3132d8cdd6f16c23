// The social commands through the real dispatcher (pellux-invoke), with the Secret Service store.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/credential_store.hpp"
#include "records/account.hpp"
#include "storage/account_store.hpp"
#include "support/fake_social.hpp"
#include "support/fixture_server.hpp"
#include "support/run_command.hpp"
#include "support/temp_data_home.hpp"
#include "util/base64.hpp"

namespace {

using pellux::testing::FakeSocialService;
using pellux::testing::TempDataHome;
using pellux::testing::ScopedEnv;

struct Invoked {
  pellux::testing::CommandRun run;
  std::string err;
};

// Runs the built pellux-invoke tool through the shell with DISPLAY unset, this home's data folder
// and the fake's URL in its environment. Its stderr goes to a file under the home root and is read
// back after the run, so diagnostics can be checked apart from the stdout answer.
Invoked invoke(const TempDataHome& home, const std::string& social_url, const std::string& command,
               const std::string& args) {
  std::string err_path = (home.root() / "stderr.txt").string();
  Invoked out;
  // The command name and the single-quoted JSON arguments follow the tool's path as separate
  // words.
  out.run = pellux::testing::run_command("env -u DISPLAY XDG_DATA_HOME='" + home.data_home().string() +
                                         "' PELLUX_SOCIAL_URL='" + social_url + "' '" PELLUX_INVOKE_TOOL "' " +
                                         command + " '" + args + "' 2>'" + err_path + "'");
  std::ifstream in(err_path);
  std::stringstream text;
  text << in.rdbuf();
  out.err = text.str();
  return out;
}

TEST(SocialInvoke, SignInWithoutAnAccount) {
  TempDataHome home;
  FakeSocialService social;
  auto result = invoke(home, social.base_url(), "social_login", "{}");
  // The tool prints "OK " plus JSON or "ERR " plus a JSON string, then a newline. Without an
  // account it fails before any request.
  EXPECT_EQ(result.run.output, "ERR \"Connecte un compte Microsoft/Minecraft d\u2019abord.\"\n");
  EXPECT_EQ(social.server().request_count(), 0u);
}

TEST(SocialInvoke, ActionWithoutASession) {
  TempDataHome home;
  FakeSocialService social;
  auto result = invoke(home, social.base_url(), "social_friends", R"({"uuid":"nobody"})");
  EXPECT_EQ(result.run.output, "ERR \"Session Pellux Social absente. Reconnecte ton compte Microsoft.\"\n");
  // The user-facing text goes to stdout while the diagnostic goes to stderr, starting on a fresh
  // line with the "[Pellux Social]" prefix.
  EXPECT_NE(result.err.find("\n[Pellux Social] session locale absente: "), std::string::npos) << result.err;
  EXPECT_EQ(social.server().request_count(), 0u);
}

// One launcher: its own data folder with one active account whose Minecraft token is valid for
// hours; its tokens go to the real keyring, as on a machine two players share.
struct Launcher {
  std::string uuid, name;
  TempDataHome home;
  std::string social_url;

  // ScopedEnv points XDG_DATA_HOME at this launcher's home only while the constructor runs, so the
  // account index lands in its own folder. The tokens go to the platform credential store, which
  // both launchers share, under the uuid.
  Launcher(std::string id, std::string username, FakeSocialService& social)
      : uuid(std::move(id)), name(std::move(username)), social_url(social.base_url()) {
    ScopedEnv data("XDG_DATA_HOME", home.data_home().string());
    pellux::records::AccountIndex index;
    pellux::records::AccountMeta meta;
    meta.id = meta.uuid = uuid;
    meta.username = name;
    meta.addedAt = meta.lastRefreshAt = "2024-05-01T10:00:00+00:00";
    // The expiry lies three hours ahead, in milliseconds since the epoch, so the stored Minecraft
    // token is not yet expired when the tool reads it.
    auto later = std::chrono::system_clock::now() + std::chrono::hours(3);
    meta.minecraftExpiresAt = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(later.time_since_epoch()).count());
    index.accounts.push_back(meta);
    index.activeId = uuid;
    EXPECT_TRUE(pellux::storage::save_account_index(index).ok());
    EXPECT_TRUE(pellux::storage::save_account_tokens(uuid, {"ms-refresh-" + uuid, "mc-" + uuid}).ok());
    // The fake knows the player by the same "mc-<uuid>" token saved just above. The sign-in sends
    // that token and gets this record back.
    social.add_player("mc-" + uuid, {{"uuid", uuid}, {"username", name}, {"skinUrl", nullptr}, {"online", true}});
  }

  std::string run(const std::string& command, const nlohmann::json& args) const {
    return invoke(home, social_url, command, args.dump()).run.output;
  }
};

// Two random values in hex make a suffix that differs per run, so the uuids, and the real keyring
// entries named after them, differ between runs.
std::string run_id() {
  std::random_device random;
  std::ostringstream out;
  out << std::hex << random() << random();
  return out.str();
}

// Gives the JSON after "OK ". Any other output fails the expectation and gives null.
nlohmann::json ok_json(const std::string& output) {
  EXPECT_TRUE(output.starts_with("OK ")) << output;
  if (!output.starts_with("OK ")) return nullptr;
  return nlohmann::json::parse(output.substr(3));
}

std::vector<std::string> bodies_of(const nlohmann::json& list) {
  std::vector<std::string> out;
  // A message without a "body" counts as "".
  for (const auto& m : list) out.push_back(m.value("body", ""));
  return out;
}

TEST(SocialInvoke, TwoLaunchersExchangeEncryptedText) {
  FakeSocialService social;
  const std::string id = run_id();
  // A's uuid is byte-wise greater than B's.
  Launcher a("f" + id + "-a", "Alex", social);
  Launcher b("0" + id + "-b", "Bea", social);
  // This is the same platform store the tool writes to, so the test can read the pinned key and
  // replace b's own key.
  auto store = pellux::platform::credential_store();

  // Each sign-in publishes that launcher's key. The request and the acceptance then make the two
  // friends before any text is sent.
  ASSERT_EQ(ok_json(a.run("social_login", nlohmann::json::object()))["uuid"], a.uuid);
  ASSERT_EQ(ok_json(b.run("social_login", nlohmann::json::object()))["uuid"], b.uuid);
  EXPECT_EQ(a.run("social_friend_request", {{"uuid", a.uuid}, {"target", b.uuid}}), "OK true\n");
  EXPECT_EQ(b.run("social_friend_accept", {{"uuid", b.uuid}, {"target", a.uuid}}), "OK true\n");

  // The send answers the message with the plain text put back, not the sealed body the service
  // stored.
  nlohmann::json sent = ok_json(a.run("social_send", {{"uuid", a.uuid}, {"to", b.uuid}, {"body", "Salut 👋"}}));
  EXPECT_EQ(sent["body"], "Salut 👋");
  EXPECT_EQ(sent["senderUuid"], a.uuid);
  EXPECT_EQ(ok_json(b.run("social_send", {{"uuid", b.uuid}, {"to", a.uuid}, {"body", "Coucou !"}}))["body"], "Coucou !");

  const std::vector<std::string> conversation{"Salut 👋", "Coucou !"};
  // b reads both messages decrypted, in sending order, and the first keeps the id the send
  // answered.
  nlohmann::json read_b = ok_json(b.run("social_messages", {{"uuid", b.uuid}, {"other", a.uuid}}));
  EXPECT_EQ(bodies_of(read_b), conversation);
  EXPECT_EQ(read_b[0]["id"], sent["id"]);
  // An "after" of null reads the conversation from its start, the same as leaving it out.
  EXPECT_EQ(bodies_of(ok_json(a.run("social_messages", {{"uuid", a.uuid}, {"other", b.uuid}, {"after", nullptr}}))),
            conversation);

  // The service saw only sealed bodies of the text's length + 40 bytes.
  for (const auto& request : social.server().log()) EXPECT_EQ(request.body.find("Salut"), std::string::npos);
  nlohmann::json stored = social.messages();
  ASSERT_EQ(stored.size(), 2u);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Each stored body is the 18-character marker followed by base64. For "Salut 👋", 10 bytes of
    // text decode to 50 bytes.
    std::string body = stored[i]["body"];
    ASSERT_TRUE(body.starts_with("[[PELLUX_E2EE_V1]]")) << body;
    auto bytes = pellux::util::base64_decode(body.substr(18));
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), conversation[i].size() + 40);
  }

  // B's own key is replaced and B signs in again, publishing the new one.
  const std::string pin_user = a.uuid + ":" + b.uuid;
  auto pin = store->read("PelluxLauncherSocialE2EEPeer", pin_user);
  ASSERT_TRUE(pin.ok()) << pin.error();
  EXPECT_EQ(nlohmann::json(*pin), social.public_key_of(b.uuid).value_or(nullptr));
  // The new own key is 32 bytes, a valid length, so the next sign-in accepts it and publishes a
  // different public key.
  ASSERT_TRUE(store->write("PelluxLauncherSocialE2EE", b.uuid, pellux::util::base64_encode(std::string(32, 'n'))).ok());
  ok_json(b.run("social_login", nlohmann::json::object()));
  EXPECT_NE(social.public_key_of(b.uuid).value_or(nullptr), nlohmann::json(*pin));

  const std::string unreadable = "🔒 Message chiffré illisible";
  // a still holds the old pin, so neither message can be read any more, the one a sent included.
  EXPECT_EQ(bodies_of(ok_json(a.run("social_messages", {{"uuid", a.uuid}, {"other", b.uuid}}))),
            (std::vector<std::string>{unreadable, unreadable}));
  // The send is refused before anything is stored (the count stays 2), and the pin keeps its first
  // value.
  EXPECT_EQ(a.run("social_send", {{"uuid", a.uuid}, {"to", b.uuid}, {"body", "Tu es là ?"}}),
            "ERR \"La clé de chiffrement de cet ami a changé. Vérifie son identité avant de continuer.\"\n");
  EXPECT_EQ(social.messages().size(), 2u);
  auto pin_after = store->read("PelluxLauncherSocialE2EEPeer", pin_user);
  // A failed read is compared through its error text, so a mismatch shows that text.
  EXPECT_EQ(pin_after.ok() ? *pin_after : pin_after.error(), *pin);

  // The entries live in the real keyring, so all of them are removed, both pin directions
  // included. The results are ignored because some entries may not exist.
  for (const Launcher* l : {&a, &b}) {
    (void)store->remove("PelluxLauncherSocial", l->uuid);
    (void)store->remove("PelluxLauncherSocialE2EE", l->uuid);
  }
  (void)store->remove("PelluxLauncherSocialE2EEPeer", pin_user);
  (void)store->remove("PelluxLauncherSocialE2EEPeer", b.uuid + ":" + a.uuid);
}

}  // namespace
