// SRV lookups through c-ares against a local dnsmasq that knows only the names of each test:
// no query leaves the machine. Skipped, with a message, where dnsmasq is not installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_profiles/server_ping.hpp"
#include "status_fakes.hpp"

// Passed to posix_spawn so that dnsmasq runs with the test's environment.
extern char** environ;

namespace pellux::server_profiles {
namespace {

using namespace testing;

// Checks these directories in order and returns an empty string when none holds an executable
// dnsmasq; SetUp turns that into a skip.
std::string find_dnsmasq() {
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/usr/local/sbin"}) {
    std::filesystem::path candidate = std::filesystem::path(dir) / "dnsmasq";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// A UDP and TCP port of 127.0.0.1 that is free right now.
std::uint16_t free_dns_port() {
  // Loops until a UDP socket binds to the port from closed_port. The socket is closed right away
  // so dnsmasq can take the port, which is why the constructor retries on other ports.
  for (;;) {
    std::uint16_t port = closed_port();
    int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(udp);
    if (free) return port;
  }
}

// dnsmasq on a free port of 127.0.0.1, answering only for names under "test" from the given
// records, with its query log collected.
class Dnsmasq {
 public:
  // dnsmasq is given an empty configuration file in a fresh temporary folder. It is tried at most
  // five times, each on a newly chosen port, until start() sets started_.
  Dnsmasq(const std::string& binary, const std::vector<std::string>& records) {
    char dir_template[] = "/tmp/pellux-dnsmasq-XXXXXX";
    dir_ = ::mkdtemp(dir_template);
    std::ofstream(dir_ / "empty.conf").close();
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
      port_ = free_dns_port();
      // --local=/test/ keeps names under test local, and --no-resolv and --no-hosts leave only the
      // given records. --log-facility=- sends the query log to standard output or error, both of
      // which start() collects.
      std::vector<std::string> args = {binary,
                                       "--no-daemon",
                                       "--pid-file",
                                       "--conf-file=" + (dir_ / "empty.conf").string(),
                                       "--port=" + std::to_string(port_),
                                       "--listen-address=127.0.0.1",
                                       "--bind-interfaces",
                                       "--no-resolv",
                                       "--no-hosts",
                                       "--local=/test/",
                                       "--log-queries",
                                       "--log-facility=-"};
      args.insert(args.end(), records.begin(), records.end());
      start(args);
    }
  }
  ~Dnsmasq() {
    // The process is stopped before its folder is removed.
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  bool started() const { return started_; }
  std::string servers() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The query log reaches us a little after the answers: waits (a while at most) for `text`.
  bool wait_for_log(const std::string& text) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return log_.find(text) != std::string::npos; });
  }

 private:
  void start(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
      ::close(pipe_fds[0]);
      pid_ = -1;
      return;
    }
    {
      std::lock_guard lock(mutex_);
      log_.clear();
      ended_ = false;
    }
    // The reader thread appends each chunk under the mutex and wakes waiters, and sets ended_ at
    // end of file.
    reader_ = std::thread([this, fd = pipe_fds[0]] {
      char buffer[4096];
      ssize_t got;
      while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        std::lock_guard lock(mutex_);
        log_.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
      }
      ::close(fd);
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
    // The "started" line comes once its sockets are bound; an early end means the port was taken.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return ended_ || log_.find("started") != std::string::npos; });
    // The start counts only if the process is still running, printed "started" and never printed
    // "FAILED".
    started_ = !ended_ && log_.find("started") != std::string::npos && log_.find("FAILED") == std::string::npos;
    lock.unlock();
    // Stopping kills the process and joins the reader, so the next attempt begins with no child
    // and no thread.
    if (!started_) stop();
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
  }

  std::filesystem::path dir_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool started_ = false;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string log_;
  bool ended_ = false;
};

class DnsSrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = find_dnsmasq();
    if (binary_.empty()) GTEST_SKIP() << "dnsmasq is not installed (Debian dnsmasq-base; scripts/setup installs it)";
  }
  // Starts dnsmasq with `records` and sends every lookup of the test to it.
  void serve(const std::vector<std::string>& records) {
    dns_ = std::make_unique<Dnsmasq>(binary_, records);
    ASSERT_TRUE(dns_->started()) << "dnsmasq did not start:\n" << dns_->log();
    // Every lookup in the test now goes to this dnsmasq. TearDown drops the resolver before
    // stopping dnsmasq.
    resolver_.emplace(platform::make_dns_resolver(dns_->servers()));
  }
  void TearDown() override {
    resolver_.reset();
    dns_.reset();
  }

  std::string binary_;
  std::unique_ptr<Dnsmasq> dns_;
  std::optional<ScopedResolver> resolver_;
};

// Builds a dnsmasq SRV record for _minecraft._tcp under the name, with fields in the order target,
// port, priority, weight.
std::string srv_host(const std::string& name, const std::string& target, std::uint16_t port, int priority, int weight) {
  return "--srv-host=_minecraft._tcp." + name + "," + target + "," + std::to_string(port) + "," +
         std::to_string(priority) + "," + std::to_string(weight);
}

// The name has only an SRV record, so the ping reaches the record's port instead of 25565. The
// request still names the original host, trailing dot included, and one stderr line logs the
// mapping.
TEST_F(DnsSrvTest, SrvOnlyNameReachesTheServerOnTheRecordsPort) {
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()));
  serve({srv_host("srvonly.test", "mc.test", server.port(), 0, 0), "--host-record=mc.test,127.0.0.1"});
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("srvonly.test.", 25565, "1.20.4");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 3u);
  EXPECT_EQ(status->playersMax, 20u);
  EXPECT_EQ(log, "[Pellux Launcher] SRV Minecraft srvonly.test.:25565 -> mc.test:" + std::to_string(server.port()) + "\n");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].host, "srvonly.test.");
  EXPECT_EQ(requests[0].port, server.port());
  EXPECT_TRUE(dns_->wait_for_log("query[SRV] _minecraft._tcp.srvonly.test")) << dns_->log();
}

// c has the lowest priority number, 5, so it gets the only request. Weights play no part, since a
// and b share the losing priority 10.
TEST_F(DnsSrvTest, ThreeRecordsOnThreePortsShowTheChoice) {
  Reply reply{status_reply(players_json(R"({"online":1,"max":1})"))};
  FakeMinecraftServer a(answer(reply, closes())), b(answer(reply, closes())), c(answer(reply, closes()));
  serve({srv_host("choice.test", "a.test", a.port(), 10, 5), srv_host("choice.test", "b.test", b.port(), 10, 50),
         srv_host("choice.test", "c.test", c.port(), 5, 1), "--host-record=a.test,127.0.0.1",
         "--host-record=b.test,127.0.0.1", "--host-record=c.test,127.0.0.1"});
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("choice.test", 25565, "1.20.4");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(a.requests().size(), 0u);
  EXPECT_EQ(b.requests().size(), 0u);
  EXPECT_EQ(c.requests().size(), 1u);
}

// When both the address lookup and the SRV lookup fail, the error names both and ends with the
// resolver's own text.
TEST_F(DnsSrvTest, UnknownNameGivesTheResolversText) {
  serve({"--host-record=mc.test,127.0.0.1"});
  auto status = direct_server_status("nothere.test", 25565, "");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            "DNS nothere.test sans A/AAAA et SRV _minecraft._tcp.nothere.test introuvable: Domain name not found");
}

TEST_F(DnsSrvTest, NameWithItsOwnAddressIsNeverAskedForSrv) {
  FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":5,"max":6})"))}, closes()));
  // both.test has an address and an SRV record pointing at port 1. The address is used directly:
  // nothing is logged and no SRV query is made.
  serve({"--host-record=both.test,127.0.0.1", srv_host("both.test", "elsewhere.test", 1, 0, 0)});
  ::testing::internal::CaptureStderr();
  auto status = direct_server_status("both.test", server.port(), "1.20.4");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->playersOnline, 5u);
  // dnsmasq logs queries in the order they come: once a later one shows, an SRV query would too.
  EXPECT_TRUE(dns_->wait_for_log("query[A] both.test")) << dns_->log();
  (void)platform::resolver()->addresses("later.test", 1);
  ASSERT_TRUE(dns_->wait_for_log("query[A] later.test")) << dns_->log();
  EXPECT_EQ(dns_->log().find("query[SRV]"), std::string::npos) << dns_->log();
}

}  // namespace
}  // namespace pellux::server_profiles
