// The threads that carry the system resolver's lookups, against a name service that hangs: a
// probe stops waiting at its deadline, but the lookup's thread stays until the service answers.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server_status/server_ping.hpp"
#include "status_fakes.hpp"
#include "support/hung_name_service.hpp"

namespace pellux::server_status {
namespace {

using namespace testing;

std::size_t threads_now() {
  std::size_t count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}

// Waits for the lookup threads to end once the service answers; false when some never do.
bool threads_back_to(std::size_t count) {
  for (int i = 0; i < 3000; ++i) {
    if (threads_now() <= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// 200 probes of `hosts` servers, ten at a time; every answer in the order of the probes.
std::vector<std::string> probe_200(std::size_t hosts) {
  constexpr std::size_t kProbes = 200, kRunners = 10;
  std::vector<std::string> answers(kProbes);
  std::vector<std::thread> runners;
  for (std::size_t r = 0; r < kRunners; ++r) {
    runners.emplace_back([&answers, hosts, r] {
      for (std::size_t i = r; i < kProbes; i += kRunners) {
        auto status = direct_server_status("host-" + std::to_string(i % hosts) + ".test", 25565, "");
        answers[i] = status ? "online" : status.error();
      }
    });
  }
  for (std::thread& t : runners) t.join();
  return answers;
}

TEST(LookupThreads, OneThreadPerHostInFlightUpToTheCapAndNoneLeftOnceTheServiceAnswers) {
  ScopedResolver installed(platform::make_system_resolver());
  const std::size_t cap = platform::kMaxSystemLookups;
  for (std::size_t hosts : {std::size_t{4}, std::size_t{200}}) {
    SCOPED_TRACE(std::to_string(hosts) + " hosts");
    const std::size_t before = threads_now();
    pellux::testing::HungNameService service;
    {
      ShortDeadline deadline(std::chrono::milliseconds(50));
      std::vector<std::string> answers = probe_200(hosts);
      for (const std::string& answer : answers) EXPECT_EQ(answer, probe_deadline_text());
    }
    // A second probe of a host joins the lookup already running for it; past the cap none starts.
    EXPECT_LE(threads_now(), before + std::min(hosts, cap));
    std::vector<std::string> asked = service.hosts();
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
    ASSERT_EQ(asked.size(), std::min(hosts, cap));
    if (hosts > cap) {
      // With every lookup thread taken, a probe answers its deadline's text at once, whatever
      // time it had left.
      ShortDeadline deadline(std::chrono::minutes(10));
      auto status = direct_server_status("late.test", 25565, "");
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), probe_deadline_text());
      EXPECT_EQ(service.hosts().size(), cap);
    }
    service.release();
    EXPECT_TRUE(threads_back_to(before)) << threads_now() << " threads, " << before << " before";
  }
}

// An address written as one needs no lookup: with every lookup thread taken by hung names, a live
// server at 127.0.0.1 or ::1 still answers, and the name service is asked nothing more.
TEST(LookupThreads, ANumericAddressTakesNoLookupPastTheCap) {
  ScopedResolver installed(platform::make_system_resolver());
  const std::size_t cap = platform::kMaxSystemLookups;
  const std::size_t before = threads_now();
  pellux::testing::HungNameService service;
  {
    ShortDeadline deadline(std::chrono::milliseconds(50));
    for (const std::string& answer : probe_200(cap)) EXPECT_EQ(answer, probe_deadline_text());
  }
  ASSERT_EQ(service.hosts().size(), cap);
  for (const char* ip : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(ip);
    FakeMinecraftServer server(answer(Reply{status_reply(players_json(R"({"online":3,"max":20})"))}, closes()), ip);
    auto status = direct_server_status(ip, server.port(), "1.20.4");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->playersOnline, 3u);
    EXPECT_EQ(server.requests().size(), 1u);
  }
  EXPECT_EQ(service.hosts().size(), cap);
  service.release();
  EXPECT_TRUE(threads_back_to(before)) << threads_now() << " threads, " << before << " before";
}

}  // namespace
}  // namespace pellux::server_status
