// The Discord presence worker against the fake Discord client, with shortened periods.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "minecraft/presence.hpp"
#include "support/fake_discord.hpp"

namespace pellux::minecraft {
namespace {

using std::chrono::milliseconds;
using testing::DiscordReply;
using testing::FakeDiscordServer;

// The state text the worker sends while no game message is current.
const std::string kIdle = "Dans le launcher";

class Presence : public ::testing::Test {
 protected:
  // The channel is closed before the join, and the join depends on that close to end the worker's
  // loop.
  ~Presence() override {
    channel_->close();
    if (worker_.joinable()) worker_.join();
  }

  // Pauses are cut to 50 ms and the reply wait to 2 s so that retries and failures happen within
  // one test. The refresh stays at a minute unless a test shortens it to watch repeats.
  void start_worker(milliseconds refresh = milliseconds(60000)) {
    PresenceWorkerOptions options;
    options.refresh = refresh;
    options.retry_pause = milliseconds(50);
    options.reconnect_pause = milliseconds(50);
    options.reply_timeout = milliseconds(2000);
    // The worker thread calls this, so lines_ is only touched under mutex_.
    options.log_line = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
    // The thread holds its own copy of the channel pointer and of the options, so the channel
    // outlives the fixture's reset order.
    worker_ = std::thread([channel = channel_, options] { discord_presence_worker(channel, options); });
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  static bool wait_until(const std::function<bool()>& done) { return FakeDiscordServer::wait_until(done); }

  testing::ScopedRuntimeDir runtime_dir_;
  // This reference is initialised from runtime_dir_, which is declared just above and so is built
  // first. Swapping the two declarations would bind it to an unbuilt object.
  const std::filesystem::path& folder_ = runtime_dir_.path();
  std::shared_ptr<PresenceChannel> channel_ = std::make_shared<PresenceChannel>();
  std::thread worker_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(Presence, HandshakeThenIdleThenThePlayingText) {
  FakeDiscordServer discord(folder_);
  ASSERT_TRUE(discord.listening());
  start_worker();
  // Waiting for the idle activity first makes the posted message the second update, instead of
  // racing the first one.
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() == 1; }));
  channel_->post(std::string("Survie"));
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() == 2; }));

  auto frames = discord.frames();
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0].opcode, 0u);
  // The first frame is the handshake, opcode 0, carrying protocol version 1 and the application
  // id.
  EXPECT_EQ(frames[0].payload, nlohmann::json({{"v", 1}, {"client_id", std::string(kDiscordApplicationId)}}));
  EXPECT_EQ(kDiscordApplicationId.size(), 19u);
  const nlohmann::json& first = frames[1].payload;
  EXPECT_EQ(frames[1].opcode, 1u);
  EXPECT_EQ(first["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(first["args"]["pid"], static_cast<int>(::getpid()));
  EXPECT_EQ(first["args"]["activity"], nlohmann::json({{"state", kIdle}, {"details", "Pellux Launcher"}}));
  // Each request carries a 36-character nonce, and the next check shows that the nonce changes
  // between requests.
  EXPECT_EQ(first["nonce"].get<std::string>().size(), 36u);
  EXPECT_NE(frames[2].payload["nonce"], first["nonce"]);
  EXPECT_EQ(discord.activity_states(), (std::vector<std::string>{kIdle, "Joue à Survie"}));
  EXPECT_EQ(discord.connections(), 1);
  EXPECT_TRUE(lines().empty());
}

TEST_F(Presence, TheActivityIsSentAgainAfterAQuietPeriod) {
  FakeDiscordServer discord(folder_);
  // The message is posted before the worker starts, yet the first state is still the idle text.
  // With a 100 ms refresh, at least three sends of the same text must follow on one connection.
  channel_->post(std::string("Survie"));
  start_worker(milliseconds(100));
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() >= 4; }));
  auto states = discord.activity_states();
  EXPECT_EQ(states[0], kIdle);
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_EQ(states[i], "Joue à Survie") << i;
  EXPECT_EQ(discord.connections(), 1);
}

TEST_F(Presence, WithoutDiscordEachAttemptWritesOneLineAndTheWorkerKeepsTrying) {
  start_worker();
  // No server is listening, so every connection attempt fails and logs one line. Three lines show
  // the worker retrying after each 50 ms pause instead of stopping.
  ASSERT_TRUE(wait_until([&] { return lines().size() >= 3; }));
  for (const std::string& line : lines()) {
    EXPECT_TRUE(line.starts_with("[Pellux RPC] connexion Discord impossible: ")) << line;
  }
}

TEST_F(Presence, MessagesQueuedBeforeDiscordStartsAreSentInOrder) {
  start_worker();
  // Waiting for the first failure line guarantees that the three posts below are queued while the
  // worker is disconnected.
  ASSERT_TRUE(wait_until([&] { return !lines().empty(); }));
  for (const char* name : {"A", "B", "C"}) channel_->post(std::string(name));
  FakeDiscordServer discord(folder_);
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() == 4; }));
  // Queued messages are neither dropped nor merged: each becomes its own update, after the new
  // connection's idle send.
  EXPECT_EQ(discord.activity_states(), (std::vector<std::string>{kIdle, "Joue à A", "Joue à B", "Joue à C"}));
}

TEST_F(Presence, AFailedReplyIsReportedByWhereItHappenedThenTheWorkerReconnects) {
  FakeDiscordServer discord(folder_);
  // First activity, the update for a message, then the repeat after a quiet period.
  discord.script({DiscordReply::Error, DiscordReply::Ok, DiscordReply::NoCmd, DiscordReply::Ok, DiscordReply::Ok,
                  DiscordReply::Close, DiscordReply::Ok});
  // The script is consumed one reply per SET_ACTIVITY, across connections. Error fails the idle
  // send of connection 1, and Ok answers the idle send of connection 2. NoCmd fails the Survie
  // update, and Ok answers connection 3 replaying Survie. Ok answers Créatif, Close fails
  // Hardcore, and Ok answers connection 4 replaying Hardcore. That makes seven states over four
  // connections.
  start_worker(milliseconds(60000));
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() == 2; }));
  channel_->post(std::string("Survie"));
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() == 4; }));
  channel_->post(std::string("Créatif"));
  channel_->post(std::string("Hardcore"));
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() == 7; }));

  auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  // The prefix names where the failure happened: ACTIVITÉ for a connection's first send, UPDATE
  // for a later message. Discord's raw reply follows it.
  EXPECT_TRUE(got[0].starts_with("[Pellux RPC] ECHEC ACTIVITÉ: Discord a refusé SET_ACTIVITY: {")) << got[0];
  EXPECT_NE(got[0].find("\"evt\":\"ERROR\""), std::string::npos) << got[0];
  EXPECT_EQ(got[1], "[Pellux RPC] ECHEC UPDATE: Réponse Discord inattendue après SET_ACTIVITY (cmd=None): "
                    "{\"data\":{},\"evt\":null}");
  EXPECT_EQ(got[2], "[Pellux RPC] ECHEC UPDATE: Discord a fermé la connexion: {\"code\":1000,\"message\":\"bye\"}");
  EXPECT_EQ(discord.connections(), 4);
  // The message that failed stays current: the new connection shows it first.
  EXPECT_EQ(discord.activity_states(), (std::vector<std::string>{kIdle, kIdle, "Joue à Survie", "Joue à Survie",
                                                                 "Joue à Créatif", "Joue à Hardcore", "Joue à Hardcore"}));
}

TEST_F(Presence, APingBeforeTheReplyIsAnsweredAndTheActivityStands) {
  FakeDiscordServer discord(folder_);
  discord.script({DiscordReply::PingThenOk});
  start_worker();
  // The recorded frames are the worker's own. An opcode 4 frame among them is its answer to the
  // scripted ping.
  ASSERT_TRUE(wait_until([&] {
    for (const auto& f : discord.frames()) {
      if (f.opcode == 4) return true;
    }
    return false;
  }));
  channel_->post(std::string("Survie"));
  ASSERT_TRUE(wait_until([&] { return discord.activity_states().size() == 2; }));
  bool pong = false;
  for (const auto& f : discord.frames()) {
    // The pong must echo the ping's payload unchanged; only the last opcode 4 frame decides.
    if (f.opcode == 4) pong = f.payload == nlohmann::json({{"ping", 7}});
  }
  EXPECT_TRUE(pong);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(discord.connections(), 1);
}

TEST_F(Presence, AFailedRepeatIsALostConnection) {
  FakeDiscordServer discord(folder_);
  discord.script({DiscordReply::Ok, DiscordReply::Close});
  // With a 100 ms refresh, the scripted Close hits the first repeat. It must be logged as a lost
  // connection, then a new connection's idle send gives the third state.
  start_worker(milliseconds(100));
  ASSERT_TRUE(wait_until([&] { return discord.connections() >= 2 && discord.activity_states().size() >= 3; }));
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines()[0], "[Pellux RPC] CONNEXION/ACTIVITÉ PERDUE: Discord a fermé la connexion: "
                        "{\"code\":1000,\"message\":\"bye\"}");
}

TEST_F(Presence, ADiscordThatNeverRepliesCountsAsAFailure) {
  FakeDiscordServer discord(folder_);
  discord.script({DiscordReply::Silent});
  start_worker(milliseconds(60000));  // the reply limit is the shortened 2 s
  // Silent never answers, so after the 2 s limit the first send counts as failed and a second
  // connection must follow.
  ASSERT_TRUE(wait_until([&] { return discord.connections() >= 2 && discord.activity_states().size() >= 2; }));
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines()[0], "[Pellux RPC] ECHEC ACTIVITÉ: Discord ne répond pas");
}

}  // namespace
}  // namespace pellux::minecraft
