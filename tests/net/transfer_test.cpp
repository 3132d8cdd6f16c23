/*
 * Tests the download engine against a local fixture server: run_downloads over fixed lists and
 * over a DownloadFeed, the checked single download, temporary-name recognition and file hashing.
 * Each Engine test gets a fresh data home and server. list(n) builds entries whose bodies, sizes
 * and SHA-1s match the routes that serve(n) registers, so a test changes single routes to add
 * delays, failures or held replies. Outcomes are read from the server's request log and counts,
 * from the positions passed to the progress callback, and from the files on disk. Every hidden
 * temporary must be gone afterwards. Tests that could block forever run the engine on a detached
 * thread and wait on a promise with a timeout.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <fstream>
#include <numeric>

#include "net/http.hpp"
#include "net/transfer.hpp"
#include "net/transfer_temporaries.hpp"
#include "net_test_helpers.hpp"
#include "support/temp_data_home.hpp"
#include "util/hash.hpp"
#include "util/fs/read.hpp"
#include "util/io_error.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Hex SHA-1 of the bytes, in the form the entries' expected digests use.
std::string sha1(std::string_view bytes) { return util::digest_hex(util::DigestKind::Sha1, bytes); }

void write(const fs::path& p, std::string_view bytes) {
  // Missing parent folders are created first. The stream is a temporary that closes at the end of
  // the statement, so the bytes are on disk before the next line runs.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string read(const fs::path& p) { return util::read_file_bytes(p).value(); }

// Waits up to five seconds for `done`.
bool eventually(const std::function<bool()>& done) {
  // Polls 1000 times, 5 ms apart. The call after the loop gives the condition one last chance, so
  // a state reached during the last sleep still counts.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// Hidden temporary siblings left anywhere below `root`.
std::vector<fs::path> leftovers(const fs::path& root) {
  std::vector<fs::path> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    // rfind from position 0 can only match at the start, so this keeps every entry, file or
    // folder, whose name begins with a dot.
    if (e.path().filename().string().rfind(".", 0) == 0) out.push_back(e.path());
  }
  return out;
}

struct Engine : ::testing::Test {
  TempDataHome home;
  FixtureServer server;
  // Members are built in order, so home exists before dir reads its root. dir itself is not
  // created here: the engine or write() creates it, which is why some tests check fs::exists(dir)
  // first.
  fs::path dir = home.root() / "files";

  // Entry i at /f/{i} with body "body {i}", its SHA-1 expected.
  std::vector<net::Download> list(std::size_t n) {
    std::vector<net::Download> out;
    for (std::size_t i = 0; i < n; ++i) {
      std::string body = "body " + std::to_string(i);
      // Entries spread over three subfolders by i % 3 (entry 4 goes to sub1/4), so the engine must
      // create several parent folders.
      out.push_back({server.url("/f/" + std::to_string(i)), dir / ("sub" + std::to_string(i % 3)) / std::to_string(i),
                     sha1(body), body.size()});
    }
    return out;
  }
  void serve(std::size_t n, const std::function<std::chrono::milliseconds(std::size_t)>& delay) {
    for (std::size_t i = 0; i < n; ++i) {
      // Registers, for each index, the route that list(n) points to, with a delay chosen per
      // index.
      server.route("GET", "/f/" + std::to_string(i), Reply::bytes("body " + std::to_string(i)).with_delay(delay(i)));
    }
  }
};

TEST_F(Engine, CompletionIsReportedInListOrderWhateverFinishesFirst) {
  const std::size_t n = 12;
  // Delays fall with the index: entry 0 waits 240 ms and entry 11 only 20 ms. Transfers therefore
  // finish roughly in reverse, yet positions must still come out in list order.
  serve(n, [&](std::size_t i) { return std::chrono::milliseconds(20 * (n - i)); });
  std::vector<std::size_t> positions;
  Status s = net::run_downloads(list(n), {32, [&](std::size_t p) { positions.push_back(p); }});
  ASSERT_TRUE(s) << s.error();
  std::vector<std::size_t> expected(n);
  // Positions count from 1: after entry k completes in list order, the callback receives k + 1.
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(positions, expected);
  // list(n) depends only on n and the fixture, so calling it again rebuilds the same destinations
  // and digests.
  for (auto& d : list(n)) EXPECT_EQ(sha1(read(d.destination)), *d.sha1);
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(Engine, RunsManyAtOnceButNeverMoreThan32OverReusedConnections) {
  const std::size_t n = 80;
  // Eighty equal 60 ms replies keep many transfers open at once. More than 8 in flight shows
  // parallelism, and at most 32 shows the cap. At most 32 client ports shows that connections are
  // reused.
  serve(n, [](std::size_t) { return 60ms; });
  ASSERT_TRUE(net::run_downloads(list(n)));
  EXPECT_EQ(server.request_count(), n);
  EXPECT_GT(server.peak_in_flight(), 8);
  EXPECT_LE(server.peak_in_flight(), 32);
  EXPECT_LE(server.client_ports().size(), 32u);
  for (const LoggedRequest& r : server.log()) {
    // The engine's requests carry neither an Accept nor a User-Agent header.
    EXPECT_FALSE(r.has_header("accept"));
    EXPECT_FALSE(r.has_header("user-agent"));
  }
  // A second run finds every file in place: no request at all.
  server.clear_log();
  std::size_t reported = 0;
  ASSERT_TRUE(net::run_downloads(list(n), {32, [&](std::size_t p) { reported = p; }}));
  EXPECT_EQ(server.request_count(), 0u);
  // Even with nothing fetched, the callback still reaches n.
  EXPECT_EQ(reported, n);
}

TEST_F(Engine, TheFirstFailureInListOrderWins) {
  const std::size_t n = 8;
  serve(n, [](std::size_t) { return 0ms; });
  // Entry 3 fails late, entry 6 at once; later entries are slow.
  server.route("GET", "/f/2", Reply::status_only(404).with_delay(300ms));
  server.route("GET", "/f/5", Reply::status_only(503));
  server.route("GET", "/f/6", Reply::bytes("body 6").with_delay(200ms));
  server.route("GET", "/f/7", Reply::bytes("body 7").with_delay(200ms));
  auto entries = list(n);
  std::vector<std::size_t> positions;
  Status s = net::run_downloads(entries, {32, [&](std::size_t p) { positions.push_back(p); }});
  ASSERT_FALSE(s);
  // Entry 5's 503 arrives first in time, but the error must name entry 2, the earliest failing
  // entry in list order.
  EXPECT_EQ(s.error(), "Téléchargement HTTP 404 Not Found — " + entries[2].url);
  // Only entries 0 and 1, which precede the failure, are reported. Nothing after it is reported,
  // whether or not it finished.
  EXPECT_EQ(positions, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(fs::exists(entries[0].destination));
  EXPECT_TRUE(fs::exists(entries[1].destination));
  // The failed entry leaves neither a file nor a temporary behind.
  EXPECT_FALSE(fs::exists(entries[2].destination));
  EXPECT_TRUE(leftovers(dir).empty());
}

TEST_F(Engine, NoNewTransferStartsAfterAFailure) {
  const std::size_t n = 6;
  serve(n, [](std::size_t) { return 0ms; });
  server.route("GET", "/f/1", Reply::status_only(500));
  auto entries = list(n);
  Status s = net::run_downloads(entries, {1, nullptr});
  ASSERT_FALSE(s);
  // With one transfer at a time, entry 0 succeeds and entry 1 gets a 500. A count of 2 shows that
  // entry 2 was never requested.
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_FALSE(fs::exists(entries[2].destination));
}

TEST_F(Engine, ARepeatedDestinationCostsOneRequest) {
  serve(1, [](std::size_t) { return 100ms; });
  auto once = list(1)[0];
  net::Download other_url = once;
  other_url.url = server.url("/elsewhere");
  std::vector<std::size_t> positions;
  // All three entries share one destination, the third with an unrouted URL. One request covers
  // them all, and each is still reported in order.
  ASSERT_TRUE(net::run_downloads({once, once, other_url}, {32, [&](std::size_t p) { positions.push_back(p); }}));
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ(positions, (std::vector<std::size_t>{1, 2, 3}));
}

TEST_F(Engine, BrokenBodiesLeaveNoTemporaryFile) {
  server.route("GET", "/wrong", Reply::bytes("not the body"));
  server.route("GET", "/cut", Reply::close_mid_body(std::string(5000, 'c')));
  fs::path dest = dir / "kept.jar";
  // A file is put in place first, so the test can show that neither failure touches it.
  write(dest, "old content");
  // The expected digest is that of other bytes, so the served body cannot match; the error names
  // the destination.
  Status wrong = net::download_file_checked(server.url("/wrong"), dest, sha1("expected"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "SHA1 invalide: " + dest.string());
  // The server closes the connection partway through a 5000-byte body. Only the end of the error,
  // which names the URL, is checked.
  Status cut = net::download_file_checked(server.url("/cut"), dest, sha1("anything"));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(ends_with(cut.error(), " for url (" + server.url("/cut") + ")")) << cut.error();
  EXPECT_EQ(read(dest), "old content");
  EXPECT_TRUE(leftovers(dir).empty());
}

// A body in flight lives in a temporary sibling whose name the install's sweep recognises as the
// engine's (and nothing else).
TEST_F(Engine, ABodyInFlightLivesInATemporaryOfTheEnginesForm) {
  // Shared pointers let the stream callback and the test see the same flags.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto sent = std::make_shared<std::atomic<bool>>(false);
  Reply slow;
  // The first call writes a partial body. Each later call sleeps 10 ms and returns true until
  // release is set, which keeps the body open so its temporary can be observed.
  slow.stream = [release, sent](const Reply::StreamWrite& write) {
    if (!sent->exchange(true)) return write("first part");
    std::this_thread::sleep_for(10ms);
    return !release->load();
  };
  server.route("GET", "/slow", slow);
  const fs::path dest = dir / "slow.jar";
  // The download runs on its own thread because it blocks until release is set.
  auto done = std::async(std::launch::async,
                         [&] { return net::download_file_checked(server.url("/slow"), dest, std::nullopt); });
  std::vector<fs::path> temporaries;
  // Polls for about 5 s. dir may not exist until the engine creates it, and
  // recursive_directory_iterator throws on a missing folder.
  for (int i = 0; i < 1000 && temporaries.empty(); ++i) {
    if (fs::exists(dir)) temporaries = leftovers(dir);
    if (temporaries.empty()) std::this_thread::sleep_for(5ms);
  }
  // A future from std::async blocks in its destructor, so releasing before the assertion keeps a
  // failed check from hanging the test.
  release->store(true);
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_TRUE(net::is_transfer_temporary(temporaries[0].filename().string())) << temporaries[0];
  EXPECT_TRUE(done.get().ok());
  // Names close to the observed form, including the destination's own name, must all be refused,
  // so no other file is taken for a temporary.
  for (const char* name : {"slow.jar", ".slow.jar.pellux-Ab12C", ".slow.jar.pellux-Ab_2Cd", "slow.jar.pellux-Ab12Cd",
                           ".pellux-Ab12Cd", ".slow.jar.tmp-0123456789ab"}) {
    EXPECT_FALSE(net::is_transfer_temporary(name)) << name;
  }
}

// The checked-download rules, each with the number of requests it costs.
TEST_F(Engine, CheckedDownloadCases) {
  const std::string body = "fresh body";
  server.route("GET", "/body", Reply::bytes(body));
  server.route("GET", "/other", Reply::bytes("something else"));
  server.route("GET", "/empty", Reply::bytes(""));
  server.route("GET", "/moved", Reply::redirect(302, "/body"));
  struct Case {
    std::string name;
    std::optional<std::string> existing;  // file in place before the call
    std::string path;
    std::optional<std::string> expected_sha1;
    std::string error;  // "" for success; "{dest}" names the destination
    std::string after;  // the file's content after the call
    std::size_t requests;
  };
  std::string upper = sha1(body);
  // An upper-case copy of the right digest; the table expects it to count as a mismatch.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<Case> cases = {
      {"in place, no SHA-1: kept even empty", "", "/body", std::nullopt, "", "", 0},
      {"in place, right SHA-1", body, "/body", sha1(body), "", body, 0},
      {"in place, wrong SHA-1, right body", "stale", "/body", sha1(body), "", body, 1},
      {"in place, wrong SHA-1, wrong body", "stale", "/other", sha1(body), "SHA1 invalide: {dest}", "stale", 1},
      {"upper-case SHA-1 never matches", body, "/body", upper, "SHA1 invalide: {dest}", body, 1},
      {"empty body, no SHA-1: empty file", std::nullopt, "/empty", std::nullopt, "", "", 1},
      {"redirect followed", std::nullopt, "/moved", sha1(body), "", body, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, named by its index in the table.
    fs::path dest = dir / "cases" / (std::to_string(&c - cases.data()) + ".bin");
    if (c.existing) write(dest, *c.existing);
    // Clearing the log per case makes request_count the cost of that case alone.
    server.clear_log();
    Status s = net::download_file_checked(server.url(c.path), dest, c.expected_sha1);
    if (c.error.empty()) {
      EXPECT_TRUE(s) << s.error();
    } else {
      ASSERT_FALSE(s);
      std::string expected = c.error;
      // 6 is the length of "{dest}", which each error text in the table contains once.
      expected.replace(expected.find("{dest}"), 6, dest.string());
      EXPECT_EQ(s.error(), expected);
    }
    // On failure the file keeps its earlier content, for example "stale".
    EXPECT_EQ(read(dest), c.after);
    EXPECT_EQ(server.request_count(), c.requests);
  }
  EXPECT_TRUE(leftovers(dir).empty());
}

// A file in place is hashed when its entry's turn comes, beside the transfers: here the file is
// 64 MiB (sparse) of the right size and digest, and the next entry's request leaves while it is
// hashed.
TEST_F(Engine, AFileInPlaceIsCheckedWhileOtherEntriesTransfer) {
  serve(2, [](std::size_t) { return 0ms; });
  auto entries = list(2);
  constexpr std::uint64_t kLarge = 64ull * 1024 * 1024;
  entries[0].size = kLarge;
  entries[0].sha1 = "44fac4bedde4df04b9572ac665d3ac2c5cd00c7d";  // 64 MiB of zeros
  fs::create_directories(entries[0].destination.parent_path());
  { std::ofstream create(entries[0].destination); }
  // Resizing an empty file makes a sparse file of zeros, so it reaches 64 MiB without writing the
  // bytes.
  fs::resize_file(entries[0].destination, kLarge);
  std::atomic<std::size_t> reported{0};
  auto done = std::async(std::launch::async, [&] {
    return net::run_downloads(entries, {32, [&](std::size_t p) { reported = p; }});
  });
  // Entry 1's request must go out while entry 0's large file is still being hashed.
  const bool next_requested = eventually([&] { return server.count("/f/1") == 1; });
  // Sampled as soon as entry 1's request is seen. A nonzero value would mean a completion went out
  // before entry 0's check ended.
  const bool next_reported = reported.load() > 0;
  Status s = done.get();
  ASSERT_TRUE(s) << s.error();
  EXPECT_TRUE(next_requested);
  EXPECT_FALSE(next_reported);  // completion still waits for entry 0
  EXPECT_EQ(reported.load(), 2u);
  EXPECT_EQ(server.count("/f/0"), 0u);  // its check found the right body
  EXPECT_EQ(read(entries[1].destination), "body 1");
}

// A pipe, a device or a link at a destination is not the file: the check neither waits on it nor
// reads it, and the download's rename puts the file in its place (the link's target untouched).
TEST_F(Engine, APipeADeviceOrALinkInPlaceIsReplaced) {
  serve(1, [](std::size_t) { return 0ms; });
  const fs::path target = dir / "target.txt";
  write(target, "the link's target");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool with_sha1;
  };
  const Case cases[] = {
      {"pipe, with a digest", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, true},
      {"pipe, without a digest", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false},
      {"link to /dev/zero, with a digest", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, true},
      {"link to /dev/zero, without a digest", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
      {"link to a file, with a digest", [&](const fs::path& p) { fs::create_symlink(target, p); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    net::Download d = list(1)[0];
    d.destination = dir / "cases" / (std::to_string(&c - cases) + ".bin");
    if (!c.with_sha1) d.sha1.reset();
    fs::create_directories(d.destination.parent_path());
    c.make(d.destination);
    // Detached: a check that hangs never returns.
    auto outcome = std::make_shared<std::promise<Status>>();
    auto done = outcome->get_future();
    // The thread holds its own copies of d and the promise, so it needs nothing from this scope if
    // the test stops waiting.
    std::thread([d, outcome] { outcome->set_value(net::run_downloads({d}, {})); }).detach();
    // 20 s bounds the wait, so a hang fails here instead of blocking the whole run.
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    Status s = done.get();
    ASSERT_TRUE(s) << s.error();
    // symlink_status does not follow links, so this proves the link itself was replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d.destination)));
    EXPECT_EQ(read(d.destination), "body 0");
  }
  // The file behind the link is unchanged, so nothing was written through the link.
  EXPECT_EQ(read(target), "the link's target");
}

// A list fed while it runs: entries start as they come, completion goes out once it is closed.
TEST_F(Engine, AFedListStartsAtOnceAndReportsOnceClosed) {
  serve(3, [](std::size_t) { return 0ms; });
  const auto entries = list(3);
  // The feed starts with entry 0 only.
  net::DownloadFeed feed({entries[0]});
  std::vector<std::size_t> positions;
  std::atomic<std::size_t> calls{0};
  auto done = std::async(std::launch::async, [&] {
    return net::run_downloads(feed, {32, [&](std::size_t p) {
                                       positions.push_back(p);
                                       ++calls;
                                     }});
  });
  EXPECT_TRUE(eventually([&] { return fs::exists(entries[0].destination); }));
  // Gives a premature report time to appear. None may come while the feed is still open, even
  // though entry 0 is already on disk.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls.load(), 0u);
  feed.add({entries[1], entries[2]});
  // Once the feed is closed the run can finish and report all three entries.
  feed.close();
  Status s = done.get();
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(positions, (std::vector<std::size_t>{1, 2, 3}));
  for (const auto& d : entries) EXPECT_EQ(sha1(read(d.destination)), *d.sha1);
}

// The producer's failure stops the run at once: transfers in flight go without a trace and
// nothing is reported.
TEST_F(Engine, AFailedFeedAbandonsItsTransfers) {
  auto gate = std::make_shared<Gate>();
  // The gate holds entry 0's reply at the server until it is opened.
  server.route("GET", "/f/0", Reply::bytes("body 0").with_gate(gate));
  const auto entries = list(1);
  net::DownloadFeed feed({entries[0]});
  std::atomic<std::size_t> calls{0};
  auto done = std::async(std::launch::async, [&] { return net::run_downloads(feed, {32, [&](std::size_t) { ++calls; }}); });
  // Returns once the request has reached the server, so entry 0 is surely in flight.
  ASSERT_TRUE(gate->wait_arrivals(1));
  feed.add(list(1));
  feed.fail(fail(ErrorKind::Invalid, "index refused"));
  // The run must end while the gate is still closed, so it cannot be waiting on the held transfer.
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  // Opened only now, so the server can finish its held reply.
  gate->open();
  Status s = done.get();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "index refused");
  EXPECT_EQ(calls.load(), 0u);
  EXPECT_FALSE(fs::exists(entries[0].destination));
  // If dir was never created there is nothing left behind, and the !exists test short-circuits
  // before leftovers could throw.
  EXPECT_TRUE(!fs::exists(dir) || leftovers(dir).empty());
}

// A transfer alone in the engine does not wait behind another thread's request to the same
// origin whose reply is held back.
TEST_F(Engine, ALoneTransferDoesNotWaitForAnotherThreadsConnection) {
  auto gate = std::make_shared<Gate>();
  server.route("GET", "/held", Reply::bytes("held").with_gate(gate));
  serve(1, [](std::size_t) { return 0ms; });
  // A plain GET from another thread to the same server is held at the gate and occupies a
  // connection to that origin.
  std::thread other([held = server.url("/held")] { (void)net::http_get_text(held); });
  ASSERT_TRUE(gate->wait_arrivals(1));
  auto outcome = std::make_shared<std::promise<Status>>();
  auto done = outcome->get_future();
  // Detached: a transfer left waiting never returns.
  std::thread([entries = list(1), outcome] { outcome->set_value(net::run_downloads(entries, {1, nullptr})); }).detach();
  // Checked before the gate opens, because once the held reply is released the lone transfer would
  // finish either way.
  const bool alone_finished = done.wait_for(5s) == std::future_status::ready;
  gate->open();
  other.join();
  ASSERT_TRUE(alone_finished);
  EXPECT_TRUE(done.get());
}

// A file in place of an entry with a known size is kept only at that size, with or without a
// digest; a folder in its place is an error that names it, and nothing is fetched.
TEST_F(Engine, AFileInPlaceOfAnotherSizeIsFetchedAgainAndAFolderIsNamed) {
  const std::string body(322, 'L');
  server.route("GET", "/lib", Reply::bytes(body));
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool with_sha1;
    bool fetched;  // else kept as it was, or refused when it is a folder
  };
  // bytes(n) writes n 'o' characters, so a kept file reads as 322 'o's and a fetched one as 322
  // 'L's.
  auto bytes = [](std::size_t n) { return [n](const fs::path& p) { write(p, std::string(n, 'o')); }; };
  auto sparse_50_mib = [](const fs::path& p) {
    write(p, "");
    // 50u << 20 is 50 MiB, made sparse by resizing an empty file.
    fs::resize_file(p, 50u << 20);
  };
  auto folder = [](const fs::path& p) { fs::create_directories(p / "inside"); };
  // Without a digest, only a file of exactly 322 bytes is kept; 0, 321, 323 bytes and 50 MiB are
  // fetched again. With a digest, the 0-byte and 50 MiB files are fetched too.
  const Case cases[] = {
      {"0 bytes, size only", bytes(0), false, true},
      {"321 bytes, size only", bytes(321), false, true},
      {"323 bytes, size only", bytes(323), false, true},
      {"50 MiB, size only", sparse_50_mib, false, true},
      {"322 bytes, size only", bytes(322), false, false},
      {"a folder, size only", folder, false, false},
      {"0 bytes, with a digest", bytes(0), true, true},
      {"50 MiB, with a digest", sparse_50_mib, true, true},
      {"a folder, with a digest", folder, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.clear_log();
    const fs::path dest = dir / "cases" / (std::to_string(&c - cases) + ".jar");
    c.make(dest);
    // Recorded before the run, since a replaced path would no longer be a folder.
    const bool is_folder = fs::is_directory(dest);
    net::Download d{server.url("/lib"), dest, std::nullopt, body.size()};
    if (c.with_sha1) d.sha1 = sha1(body);
    Status s = net::run_downloads({d}, {});
    EXPECT_EQ(server.count("/lib"), c.fetched ? 1u : 0u);
    if (is_folder) {
      ASSERT_FALSE(s);
      // The error is the path, a colon and the system's text for EISDIR, and the folder and its
      // content stay.
      EXPECT_EQ(s.error(), dest.string() + ": " + util::io_error_text(EISDIR));
      EXPECT_TRUE(fs::is_directory(dest / "inside"));
      continue;
    }
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(fs::file_size(dest), body.size());
    // Reads only when the sizes match, which avoids loading 50 MiB after a failed expectation.
    if (fs::file_size(dest) == body.size()) {
      EXPECT_EQ(read(dest), c.fetched ? body : std::string(322, 'o'));
    }
  }
}

TEST(FileSha1, EmptyAndMissingFiles) {
  TempDataHome home;
  write(home.root() / "empty", "");
  // An empty file yields a digest, not an error.
  EXPECT_EQ(util::file_sha1_hex(home.root() / "empty").value(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  write(home.root() / "abc", "abc");
  EXPECT_EQ(util::file_sha1_hex(home.root() / "abc").value(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  auto missing = util::file_sha1_hex(home.root() / "missing");
  ASSERT_FALSE(missing);
  // A missing file fails with the ENOENT text rather than giving a digest.
  EXPECT_EQ(missing.error(), util::io_error_text(ENOENT));
}

}  // namespace
}  // namespace pellux::testing
