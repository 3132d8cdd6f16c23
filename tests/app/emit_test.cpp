// Events leave the core under checked names, with their payload written compact.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/emit.hpp"
#include "jobs/job.hpp"
#include "minecraft/events.hpp"
#include "records/events.hpp"

namespace pellux::app {
namespace {

// An event is sent with its declared payload and nothing else: another record, or a JSON text
// written beforehand in whatever shape, does not build.
template <class E, class P>
concept Emittable = requires(const E& event, const P& payload) { emit(event, payload); };
template <class E, class P>
concept JobSendable = requires(const jobs::Job& job, const E& event, const P& payload) { job.send(event, payload); };
template <class E, class P>
constexpr bool sendable = Emittable<E, P> && JobSendable<E, P>;
template <class E, class P>
constexpr bool refused = !Emittable<E, P> && !JobSendable<E, P>;

using SessionLog = decltype(records::kSessionLogEvent);
using GameLog = decltype(records::kGameLogEvent);
using InstallProgress = decltype(records::kInstallProgressEvent);
static_assert(sendable<SessionLog, records::SessionLogLine>);
static_assert(refused<SessionLog, records::ProgressPayload>);
static_assert(refused<SessionLog, std::string>);
static_assert(sendable<GameLog, std::string>);
static_assert(refused<GameLog, records::SessionLogLine>);
static_assert(sendable<InstallProgress, records::ProgressPayload>);
static_assert(refused<InstallProgress, records::SessionLogLine>);
static_assert(refused<InstallProgress, std::string>);

struct Seen {
  std::vector<std::pair<std::string, std::string>> events;
  Seen() {
    set_emit_observer([this](std::string_view event, const std::string& payload) {
      events.emplace_back(std::string(event), payload);
    });
  }
  ~Seen() { set_emit_observer(nullptr); }
};

TEST(Emit, ProgressPayloadTravelsCompactUnderItsEventName) {
  Seen seen;
  ASSERT_TRUE(emit(records::kServerProgressEvent, {"files", 3, 10, "Fichier \"a\"\n"}).ok());
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].first, "servers:progress");
  EXPECT_EQ(seen.events[0].second, R"({"stage":"files","current":3,"total":10,"message":"Fichier \"a\"\n"})");
}

TEST(Emit, CoreModulesSendThroughTheEventSink) {
  Seen seen;
  minecraft::emit_minecraft_log(event_sink(), "Java \"17\" trouvé");
  new_job(records::kServerProgressEvent).progress({"download", 2, 5, "m"});
  new_job(records::kInstallProgressEvent).progress({"download", 3, 5, "m"});
  ASSERT_EQ(seen.events.size(), 3u);
  EXPECT_EQ(seen.events[0], std::make_pair(std::string("minecraft:log"), std::string(R"("Java \"17\" trouvé")")));
  EXPECT_EQ(seen.events[1].first, "servers:progress");
  EXPECT_EQ(seen.events[1].second, R"({"stage":"download","current":2,"total":5,"message":"m"})");
  EXPECT_EQ(seen.events[2].first, "minecraft:progress");
}

TEST(Emit, EventNamesOutsideTheirAlphabetAreNotSent) {
  struct Case {
    const char* name;
    bool sent;
  };
  const Case cases[] = {
      {"minecraft:progress", true}, {"launcher:update-progress", true}, {"a/b_C9", true},
      {"", false},                  {"minecraft progress", false},      {"x\");alert(1)//", false},
      {"événement", false},          {"a.b", false},
  };
  for (const Case& c : cases) {
    Seen seen;
    Status status = emit_json(c.name, "null");
    EXPECT_EQ(status.ok(), c.sent) << c.name;
    EXPECT_EQ(seen.events.size(), c.sent ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace pellux::app
