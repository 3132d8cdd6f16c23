// Helpers behind the store files: I/O error texts, atomic replacement, per-file locks, times,
// random ids and the Unicode text rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/temp_data_home.hpp"
#include "util/file_lock.hpp"
#include "util/fs/atomic_file.hpp"
#include "util/fs/read.hpp"
#include "util/io_error.hpp"
#include "util/random.hpp"
#include "util/time_text.hpp"
#include "util/unicode.hpp"

namespace fs = std::filesystem;
using namespace pellux::util;
using pellux::testing::read_file;
using pellux::testing::write_file;

namespace {

}  // namespace

// io_error_text takes either a raw errno or a std::error_code and gives the system message
// followed by the code.
TEST(IoError, SystemTextWithCode) {
  EXPECT_EQ(io_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(std::error_code(13, std::generic_category())), "Permission denied (os error 13)");
}

TEST(IoError, ReadFileTexts) {
  pellux::testing::TempDataHome tmp;
  auto missing = read_file_utf8(tmp.root() / "nope.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A lone 0xFF byte is never valid UTF-8, so read_file_utf8 fails while read_file_bytes of the
  // same file still succeeds.
  write_file(tmp.root() / "bad.json", "{\"a\":\"\xFF\"}");
  auto bad = read_file_utf8(tmp.root() / "bad.json");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(bad.kind(), pellux::ErrorKind::Invalid);  // not an I/O failure: the file is there, damaged
  EXPECT_TRUE(read_file_bytes(tmp.root() / "bad.json").ok());

  auto dir = read_file_utf8(tmp.root());
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
}

TEST(AtomicFile, WritesWholeTextPrivately) {
  pellux::testing::TempDataHome tmp;
  fs::path p = tmp.root() / "f.json";
  // The old content is longer than the new, so any leftover tail would show. The file ends at mode
  // 0600 for Private, and only f.json remains in the folder, so no temporary is left behind.
  write_file(p, "old content that is longer");
  ASSERT_TRUE(write_file_atomic(p, "{\n  \"a\": 1\n}", FileMode::Private).ok());
  EXPECT_EQ(read_file(p), "{\n  \"a\": 1\n}");
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.root()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, InterruptedBeforeRenameKeepsOldFile) {
  pellux::testing::TempDataHome tmp;
  fs::path p = tmp.root() / "settings.json";
  write_file(p, "original");
  fs::path seen;
  // The hook receives the temporary's path just before the rename. Returning false stops the write
  // there and leaves the temporary for the checks below. Clearing the hook right after keeps it
  // from firing in later writes.
  set_before_rename_hook([&](const fs::path& temp) {
    seen = temp;
    return false;  // the process "dies" here
  });
  auto st = write_file_atomic(p, "replacement", FileMode::Private);
  set_before_rename_hook(nullptr);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(read_file(p), "original");
  ASSERT_FALSE(seen.empty());
  // The temporary lies in the target's own folder, where a rename replaces the target in one step,
  // and it already holds the complete new text.
  EXPECT_EQ(seen.parent_path(), p.parent_path());
  EXPECT_EQ(read_file(seen), "replacement");
}

TEST(AtomicFile, MissingFolderGivesIoText) {
  pellux::testing::TempDataHome tmp;
  // The missing parent folder is not created, and the failure carries the ENOENT text.
  auto st = write_file_atomic(tmp.root() / "no" / "f.json", "x", FileMode::Private);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "No such file or directory (os error 2)");
}

// Three threads each run 200 read-yield-write rounds on a shared counter. The yield widens the gap
// between read and write, so any overlapping rounds would lose increments and the total would fall
// short of 600.
TEST(FileLock, SerialisesReadChangeWrite) {
  pellux::testing::TempDataHome tmp;
  fs::path p = tmp.root() / "counter";
  int counter = 0;
  auto worker = [&] {
    for (int i = 0; i < 200; ++i) {
      FileLock lock(p);
      int v = counter;
      std::this_thread::yield();
      counter = v + 1;
    }
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 600);
}

TEST(FileLock, SameThreadMayTakeItAgainOtherThreadsWait) {
  pellux::testing::TempDataHome tmp;
  std::mutex log_mutex;
  std::vector<std::string> log;
  auto note = [&](const char* step) {
    std::lock_guard<std::mutex> guard(log_mutex);
    log.emplace_back(step);
  };
  // The promise holds the main thread until the other thread is about to ask for the lock, so the
  // note below is written while the lock is still held.
  std::promise<void> asking;
  std::thread other;
  {
    FileLock outer(tmp.root() / "x");
    FileLock inner(tmp.root() / "x");  // a locked sequence may call a locking function
    other = std::thread([&] {
      asking.set_value();
      FileLock lock(tmp.root() / "." / "x");  // same file, other spelling: same lock
      note("other thread holds it");
    });
    // The other thread is on its way to the lock; it may only get it once this block lets go.
    asking.get_future().wait();
    note("this thread lets go");
  }
  other.join();
  // The other thread can take the lock only after both outer and inner are destroyed at the
  // block's end, which fixes this order.
  EXPECT_EQ(log, (std::vector<std::string>{"this thread lets go", "other thread holds it"}));
}

TEST(TimeText, FractionDigits) {
  using namespace std::chrono;
  struct Case {
    nanoseconds since_epoch;
    const char* text;
  } cases[] = {
      {nanoseconds(0), "1970-01-01T00:00:00+00:00"},
      {seconds(1700000000) + milliseconds(123), "2023-11-14T22:13:20.123+00:00"},
      {seconds(1700000000) + microseconds(123456), "2023-11-14T22:13:20.123456+00:00"},
      {seconds(1700000000) + nanoseconds(1), "2023-11-14T22:13:20.000000001+00:00"},
      {seconds(1700000000) + milliseconds(100), "2023-11-14T22:13:20.100+00:00"},
  };
  // The fraction uses the fewest groups of three digits that hold the value: .123 for 123 ms, six
  // digits for microseconds, nine for 1 ns, and .100 rather than .1. A whole second has no
  // fraction.
  for (const auto& c : cases) {
    // duration_cast truncates to the system clock's period, so the 1 ns case relies on that clock
    // resolving nanoseconds.
    system_clock::time_point t(duration_cast<system_clock::duration>(c.since_epoch));
    EXPECT_EQ(rfc3339_utc(t), c.text);
  }
}

TEST(TimeText, FileTimesBeyondTheClock) {
  const struct {
    std::int64_t seconds;
    std::uint32_t nanos;
    std::optional<std::string> text;
  } cases[] = {
      {10413792000, 0, "2300-01-01T00:00:00+00:00"},
      {-11670955200, 250000000, "1600-02-29T12:00:00.250+00:00"},
      {-62135596800, 0, "0001-01-01T00:00:00+00:00"},
      {253402300799, 999999999, "9999-12-31T23:59:59.999999999+00:00"},
      {253402300800, 0, std::nullopt},  // year 10000
      {-62135596801 - 366 * 86400, 0, std::nullopt},  // before year 0
      {std::numeric_limits<std::int64_t>::max(), 0, std::nullopt},
      {0, 1'000'000'000, std::nullopt},
  };
  // The seconds-and-nanoseconds overload covers years 1 to 9999. Year 10000, years before year 0,
  // the int64 maximum and a nanosecond count of a full second all give nullopt.
  for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(c.seconds, c.nanos), c.text) << c.seconds;
}

TEST(TimeText, UnixMillis) {
  using namespace std::chrono;
  // unix_millis truncates, so 1500.999 ms gives 1500, and a time before the epoch gives 0 rather
  // than wrapping the unsigned result.
  EXPECT_EQ(unix_millis(system_clock::time_point(milliseconds(1500) + microseconds(999))), 1500u);
  EXPECT_EQ(unix_millis(system_clock::time_point(-seconds(5))), 0u);
  EXPECT_GT(now_unix_ms(), 1'600'000'000'000u);
}

TEST(Random, UuidV4Form) {
  // The pattern fixes the version digit at 4 and the variant digit at 8, 9, a or b, with lowercase
  // hex only.
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string a = random_uuid_v4(), b = random_uuid_v4();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(random_bytes(0).size(), 0u);
  EXPECT_EQ(random_bytes(33).size(), 33u);
}

TEST(Random, UrlsafeToken) {
  // Lengths follow unpadded base64url, where n bytes give ceil(4n/3) characters: 1 byte gives 2,
  // and 32 bytes give 43.
  EXPECT_EQ(random_urlsafe_token(0), "");
  EXPECT_EQ(random_urlsafe_token(1).size(), 2u);
  std::string t = random_urlsafe_token(32);
  EXPECT_EQ(t.size(), 43u);
  EXPECT_TRUE(std::regex_match(t, std::regex("[A-Za-z0-9_-]{43}")));
  EXPECT_NE(t, random_urlsafe_token(32));
}

TEST(Unicode, Trim) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a b \t\n", "a b"},
      {"\u3000\u00A0nom\u2029\u0085", "nom"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is no white space
      {"   ", ""},
      {"", ""},
  };
  // White space as Unicode defines it is trimmed at both ends, including ideographic space,
  // no-break space, paragraph separator and NEL, but not zero width space. A blank input trims to
  // empty.
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
  EXPECT_TRUE(is_unicode_blank(" \u3000\t"));
  EXPECT_FALSE(is_unicode_blank(" a "));
}

TEST(Unicode, FirstCharsCountsScalarValues) {
  // Counting is by code point, not byte: é is two bytes and each emoji four, so two characters of
  // the emoji string are eight bytes.
  EXPECT_EQ(first_chars("héllo", 2), "hé");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(first_chars("😀😀😀", 2), "😀😀");
  EXPECT_EQ(char_count("éé😀"), 3u);
}

TEST(Unicode, LowerCaseIsFull) {
  EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "οδος");  // final sigma
  // Full lowercasing can lengthen text: capital dotted I, two bytes, becomes i plus a combining
  // dot, three bytes.
  EXPECT_EQ(to_lower_full("İ"), "i\u0307");
  EXPECT_EQ(to_lower_full("MOD.JAR"), "mod.jar");
}

TEST(Unicode, LossyDecoding) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xFF" "b", "a\uFFFDb"},
      {"\xE2\x82", "\uFFFD"},                          // truncated sequence: one replacement
      {"\xF0\x80\x80", "\uFFFD\uFFFD\uFFFD"},          // impossible second byte
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},          // surrogate
      {"ok é", "ok é"},
  };
  // A cut but valid prefix becomes one U+FFFD. A lead byte with an impossible follower, or a
  // surrogate, gives one U+FFFD per byte.
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
  // ED A0 80 encodes a surrogate and C0 AF is an overlong form; the strict check refuses both.
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("€ 😀"));
}
