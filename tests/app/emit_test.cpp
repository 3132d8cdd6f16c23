// Events leave the core under checked names, with their payload written compact.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/emit.hpp"
#include "minecraft/events.hpp"

namespace pellux::app {
namespace {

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
  ASSERT_TRUE(emit_progress_payload("servers:progress", {"files", 3, 10, "Fichier \"a\"\n"}).ok());
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].first, "servers:progress");
  EXPECT_EQ(seen.events[0].second, R"({"stage":"files","current":3,"total":10,"message":"Fichier \"a\"\n"})");
}

TEST(Emit, CoreModulesSendThroughTheEventSink) {
  Seen seen;
  minecraft::emit_minecraft_log(event_sink(), "Java \"17\" trouvé");
  new_job("servers:progress").progress({"download", 2, 5, "m"});
  new_job("minecraft:progress").progress({"download", 3, 5, "m"});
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
    Status status = emit(c.name, "null");
    EXPECT_EQ(status.ok(), c.sent) << c.name;
    EXPECT_EQ(seen.events.size(), c.sent ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace pellux::app
