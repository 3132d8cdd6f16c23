// Events leave the core under checked names, with their payload written compact; answers and
// events leave as UTF-8.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/answers.hpp"
#include "app/dispatcher.hpp"
#include "app/emit.hpp"
#include "jobs/job.hpp"
#include "minecraft/events.hpp"
#include "records/events.hpp"
#include "records/results.hpp"
#include "util/unicode.hpp"

namespace pellux::app {
namespace {

// An event is sent with its declared payload and nothing else: another record, or a JSON text
// written beforehand in whatever shape, does not build.
template <class E, class P>
concept Emittable = requires(const E& event, const P& payload) { emit(event, payload); };
// JobSendable applies the same payload rule through a job's send, so work that reaches the sink
// through a job gets no looser typing than a direct emit.
template <class E, class P>
concept JobSendable = requires(const jobs::Job& job, const E& event, const P& payload) { job.send(event, payload); };
template <class E, class P>
constexpr bool sendable = Emittable<E, P> && JobSendable<E, P>;
// refused needs both paths to reject the pair, so an assert fails if either emit or job.send alone
// would accept the wrong payload.
template <class E, class P>
constexpr bool refused = !Emittable<E, P> && !JobSendable<E, P>;

using SessionLog = decltype(records::kSessionLogEvent);
using GameLog = decltype(records::kGameLogEvent);
using InstallProgress = decltype(records::kInstallProgressEvent);
static_assert(sendable<SessionLog, records::SessionLogLine>);
// A session log takes only its line record: neither another record nor a JSON text written
// beforehand compiles.
static_assert(refused<SessionLog, records::ProgressPayload>);
static_assert(refused<SessionLog, std::string>);
// The game log's declared payload is a plain string, so a string compiles here while the same
// string is refused for the session log.
static_assert(sendable<GameLog, std::string>);
static_assert(refused<GameLog, records::SessionLogLine>);
static_assert(sendable<InstallProgress, records::ProgressPayload>);
static_assert(refused<InstallProgress, records::SessionLogLine>);
static_assert(refused<InstallProgress, std::string>);

// Seen records each emitted event name and payload while it lives; its destructor clears the
// observer so no later emit writes into a destroyed vector.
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
  // Traced: the fields go out in declared order (stage, current, total, message), with no spaces
  // and with the quote and newline escaped.
  ASSERT_TRUE(emit(records::kServerProgressEvent, {"files", 3, 10, "Fichier \"a\"\n"}).ok());
  ASSERT_EQ(seen.events.size(), 1u);
  EXPECT_EQ(seen.events[0].first, "servers:progress");
  EXPECT_EQ(seen.events[0].second, R"({"stage":"files","current":3,"total":10,"message":"Fichier \"a\"\n"})");
}

TEST(Emit, CoreModulesSendThroughTheEventSink) {
  Seen seen;
  // The log line goes out as a JSON string: its quotes are escaped and its non-ASCII text is kept
  // as it is.
  minecraft::emit_minecraft_log(event_sink(), "Java \"17\" trouvé");
  // A job sends progress under the event it was made for, so these two jobs give servers:progress
  // and then minecraft:progress.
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
  // The accepted names use only letters, digits, colon, hyphen, slash and underscore; each refused
  // name is empty or holds a space, quote, bracket, semicolon, dot or non-ASCII letter.
  const Case cases[] = {
      {"minecraft:progress", true}, {"launcher:update-progress", true}, {"a/b_C9", true},
      {"", false},                  {"minecraft progress", false},      {"x\");alert(1)//", false},
      {"événement", false},          {"a.b", false},
  };
  for (const Case& c : cases) {
    Seen seen;
    // A refused name gives a failed Status, and the observer never sees it.
    Status status = emit_json(c.name, "null");
    EXPECT_EQ(status.ok(), c.sent) << c.name;
    EXPECT_EQ(seen.events.size(), c.sent ? 1u : 0u) << c.name;
  }
}

// A text holding bytes that are not UTF-8 (a file name, a game's output) leaves the core as UTF-8,
// U+FFFD for each invalid part: the page reads nothing else, and would get an empty text.
TEST(Emit, AnswersAndEventsLeaveAsUtf8) {
  const std::string raw = "resourcepacks/\xff\xfe bad.zip";
  // Each invalid byte in raw becomes its own U+FFFD, so the two bytes give two replacement
  // characters.
  const std::string shown = "resourcepacks/\xEF\xBF\xBD\xEF\xBF\xBD bad.zip";
  records::ScreenshotEntry entry;
  entry.name = raw;
  entry.dataUrl = "data:image/png;base64,";
  Seen seen;
  minecraft::emit_minecraft_log(event_sink(), "[Client] " + raw);
  ASSERT_EQ(seen.events.size(), 1u);

  // The texts cover an error answer, a success answer, an event payload and the script that
  // delivers the event; each must be valid UTF-8 and hold the replaced name.
  const std::pair<const char*, std::string> texts[] = {
      {"error", answer_json(answer_record(Result<bool>(fail("Impossible de copier " + raw + ": Permission denied"))))},
      {"result", answer_json(answer_record(Result<records::ScreenshotEntry>(entry)))},
      {"event payload", seen.events[0].second},
      {"event script", emit_script(seen.events[0].first, seen.events[0].second)},
  };
  for (const auto& [what, text] : texts) {
    EXPECT_TRUE(util::is_valid_utf8(text)) << what;
    EXPECT_NE(text.find(shown), std::string::npos) << what << ": " << text;
  }
  // An error answer is an object whose single err field holds the message.
  EXPECT_EQ(texts[0].second, "{\"err\":\"Impossible de copier " + shown + ": Permission denied\"}");
  EXPECT_EQ(texts[2].second, "\"[Client] " + shown + "\"");
}

}  // namespace
}  // namespace pellux::app
