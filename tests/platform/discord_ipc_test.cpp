// The Discord IPC client against the fake Discord client in a temporary runtime folder.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/discord_ipc.hpp"
#include "support/fake_discord.hpp"
#include "support/files.hpp"
#include "support/fixture_server.hpp"

namespace pellux::platform {
namespace {

using testing::DiscordReply;
using testing::FakeDiscordServer;

// Each test gets a fresh temporary runtime folder, and every candidate socket path the client
// tries is resolved from it.
class DiscordIpc : public ::testing::Test {
 protected:
  testing::ScopedRuntimeDir runtime_dir_;
  // This is a reference into runtime_dir_, so it depends on runtime_dir_ being declared first and
  // therefore constructed before this binds to its path.
  const std::filesystem::path& folder_ = runtime_dir_.path();
};

TEST_F(DiscordIpc, SocketsAreLookedForInTheRuntimeFolderThenTmpdirThenTmp) {
  // The candidates run from discord-ipc-0 to discord-ipc-9 in the runtime folder, ten names in
  // all.
  EXPECT_EQ(discord_socket_candidates().front(), folder_ / "discord-ipc-0");
  EXPECT_EQ(discord_socket_candidates().back(), folder_ / "discord-ipc-9");
  // With XDG_RUNTIME_DIR unset, the lookup falls back to TMPDIR.
  testing::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  {
    // This is scoped so TMPDIR is restored before the last fallback is checked.
    testing::ScopedEnv tmpdir("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(discord_socket_candidates().front(), "/var/tmp/x/discord-ipc-0");
  }
  testing::ScopedEnv no_tmpdir("TMPDIR", std::nullopt);
  // With neither variable set, the base is /tmp.
  EXPECT_EQ(discord_socket_candidates().front(), "/tmp/discord-ipc-0");
}

TEST_F(DiscordIpc, WithoutDiscordConnectingFails) {
  // A regular file at the first candidate must not count as a running Discord.
  testing::write_file(folder_ / "discord-ipc-0", "a stale file, not a socket");
  DiscordIpcClient client("1318455092618731520");
  Status connected = client.connect();
  ASSERT_FALSE(connected.ok());
  // Only the prefix is fixed; after ": " the text may vary.
  EXPECT_TRUE(connected.error().starts_with("aucun client Discord dans " + folder_.string() + ": "))
      << connected.error();
}

TEST_F(DiscordIpc, FirstSocketThatAcceptsThenHandshakeActivityAndPing) {
  // The stale file at -0 has to be passed over before the client reaches the socket the fake
  // listens on.
  testing::write_file(folder_ / "discord-ipc-0", "stale");
  FakeDiscordServer discord(folder_, 3);
  ASSERT_TRUE(discord.listening());
  discord.script({DiscordReply::PingThenOk});
  DiscordIpcClient client("42");
  ASSERT_TRUE(client.connect().ok());
  ASSERT_TRUE(client.set_activity({{"state", "s"}}).ok());
  // receive() returns the scripted reply to SET_ACTIVITY even though a ping comes first. The
  // client answers that ping inside this call, which is the third frame checked below.
  auto reply = client.receive();
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->opcode, 1u);
  EXPECT_EQ(reply->payload["cmd"], "SET_ACTIVITY");
  // The fake records what it reads on its own schedule, so the count is polled instead of read at
  // once.
  ASSERT_TRUE(FakeDiscordServer::wait_until([&] { return discord.frames().size() == 3; }));
  auto frames = discord.frames();
  // The handshake carries the protocol version and the client id given to the constructor.
  EXPECT_EQ(frames[0].payload, nlohmann::json({{"v", 1}, {"client_id", "42"}}));
  // The activity arguments add this process's id next to the activity exactly as passed.
  EXPECT_EQ(frames[1].payload["args"], nlohmann::json({{"pid", ::getpid()}, {"activity", {{"state", "s"}}}}));
  EXPECT_EQ(frames[2].opcode, 4u);
  EXPECT_EQ(frames[2].payload, nlohmann::json({{"ping", 7}}));
  ASSERT_TRUE(client.close().ok());
  // close() itself sends a fourth frame, with the same opcode 2 that a close reply carries.
  ASSERT_TRUE(FakeDiscordServer::wait_until([&] { return discord.frames().size() == 4; }));
  EXPECT_EQ(discord.frames()[3].opcode, 2u);
}

TEST_F(DiscordIpc, ACloseReplyIsAnOrdinaryFrame) {
  FakeDiscordServer discord(folder_);
  discord.script({DiscordReply::Close});
  DiscordIpcClient client("42");
  ASSERT_TRUE(client.connect().ok());
  ASSERT_TRUE(client.set_activity({{"state", "s"}}).ok());
  auto reply = client.receive();
  ASSERT_TRUE(reply.ok());
  // A close sent by the peer comes back as a successful receive, not as an error.
  EXPECT_EQ(reply->opcode, 2u);
  // The peer is gone now: the next read fails.
  auto next = client.receive();
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(), "Discord a coupé la connexion");
}

}  // namespace
}  // namespace pellux::platform
