// The shared download pipeline and the bounds every request keeps: sizes, ceilings, error bodies,
// proxies' replies and bodies carried by redirects.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

#include "net/download.hpp"
#include "net/http.hpp"
#include "net/transfer.hpp"
#include "net_test_helpers.hpp"
#include "support/raw_server.hpp"
#include "support/temp_data_home.hpp"
#include "util/fs/read.hpp"
#include "util/hash.hpp"

namespace pellux::testing {
namespace {

namespace fs = std::filesystem;
// Used to state reply sizes and bounds on the bytes a server sent.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Every entry below root at any depth, directories included, so an empty result also means no
// directory was left. A missing root gives an empty list.
std::vector<fs::path> files_below(const fs::path& root) {
  std::vector<fs::path> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) out.push_back(e.path());
  return out;
}

// A stop during a transfer answers one text, whichever way the body was asked for: a request held
// in memory, a file download its caller words, or a transfer of the engine.
TEST(DownloadStops, EveryStoppedTransferAnswersTheSameText) {
  TempDataHome home;
  FixtureServer server;
  // Ten bytes promised, but the body stalls, so the transfer is still in progress when the stop
  // arrives.
  Reply stalled = Reply::bytes(std::string(10, 'x'));
  stalled.fault = Fault::StallBody;
  server.route("GET", "/stalled", stalled);
  const fs::path dest = home.root() / "files" / "stalled.bin";
  fs::create_directories(dest.parent_path());
  struct Case {
    const char* what;
    std::function<Status(std::stop_token)> run;
  };
  const Case cases[] = {
      {"a request held in memory",
       [&](std::stop_token stop) -> Status {
         net::Request request;
         request.url = server.url("/stalled");
         // The token travels with the request, so the stop reaches the client while it waits on
         // the body.
         request.stop = std::move(stop);
         auto response = net::send(request);
         if (!response) return std::move(response).take_error();
         return {};
       }},
      {"a file download worded by its caller",
       [&](std::stop_token stop) -> Status {
         net::FileDownload download;
         download.request.url = server.url("/stalled");
         download.request.stop = std::move(stop);
         download.hooks.open = [&] { return net::TempFile::unique_sibling(dest); };
         // This wording is not used for the stop: the expected text below is the shared
         // cancellation text.
         download.word_failure = [](Error client, bool) {
           return fail(ErrorKind::Network, "Téléchargement interrompu: " + client.text);
         };
         auto file = net::download_to_file(download);
         if (!file) return std::move(file).take_error();
         return {};
       }},
      {"a transfer of the engine",
       [&](std::stop_token stop) -> Status {
         net::TransferOptions options;
         options.stop = std::move(stop);
         // The engine takes a list of URL, destination and two unset values.
         return net::run_downloads({{server.url("/stalled"), dest, std::nullopt, std::nullopt}}, options);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case, so the count below sees only this case's request.
    server.clear_log();
    std::stop_source stop;
    auto done = std::async(std::launch::async, [&] { return c.run(stop.get_token()); });
    // Waits up to 5 s (500 times 10 ms) until the server has the request, so the stop lands
    // mid-transfer and not before connecting.
    for (int i = 0; i < 500 && server.count("/stalled") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.count("/stalled"), 1u);
    stop.request_stop();
    // Bounded, so a stop the transfer ignores fails the case instead of waiting on the stall.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Status s = done.get();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Téléchargement annulé");
    EXPECT_EQ(s.kind(), ErrorKind::Cancelled);
    // No temporary or final file is left in the destination directory.
    EXPECT_EQ(files_below(dest.parent_path()), std::vector<fs::path>{});
  }
}

// A game file whose index gives ~100 bytes stops as soon as its length or bytes pass that, with
// the digest text, and leaves nothing behind.
TEST(DownloadBounds, GameFileStopsPastItsKnownSize) {
  TempDataHome home;
  FixtureServer server;
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "no length, bytes past the size" : "Content-Length past the size");
    // A 256 MiB body, far past the 100 bytes the download expects.
    Reply reply = Reply::huge(256 * kMiB);
    // Toggles between a declared Content-Length and a body with no length.
    reply.chunked = chunked;
    // Taken before the reply is copied into the route, so it reads the bytes the server actually
    // sent.
    auto sent = reply.sent;
    server.route("GET", "/asset", reply);
    fs::path dir = home.root() / (chunked ? "chunked" : "declared");
    fs::path dest = dir / "objects" / "ab" / "asset";
    // Expected digest of 40 'a' and size 100. Both ways of passing the size end with the digest
    // text rather than a size text.
    Status s = net::run_downloads({{server.url("/asset"), dest, std::string(40, 'a'), 100}});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "SHA1 invalide: " + dest.string());
    // The server sent less than a quarter of the body, so the download stopped early.
    EXPECT_LT(sent->load(), 64 * kMiB);
    EXPECT_TRUE(files_below(dir / "objects" / "ab").empty());
  }
}

// The single-download path: size passed, refused status, and a link planted at the temporary
// name is removed, never written through.
TEST(DownloadBounds, FileDownloadChecksAndDiscards) {
  TempDataHome home;
  FixtureServer server;
  // No declared length, so an overflow is seen only while counting bytes.
  Reply huge = Reply::huge(256 * kMiB).as_chunked();
  auto sent = huge.sent;
  server.route("GET", "/huge", huge);
  server.route("GET", "/ten", Reply::bytes("0123456789"));
  server.route("GET", "/gone", Reply::status_only(404, "nope"));
  fs::path dir = home.root() / "d";
  fs::create_directories(dir);
  fs::path victim = home.root() / "victim";
  std::ofstream(victim) << "keep me";
  fs::path temp = dir / "f.pellux-download";
  // A link at the exact temporary name the open hook uses, pointing at a file outside the download
  // directory.
  fs::create_symlink(victim, temp);

  auto run = [&](const std::string& path, std::optional<std::uint64_t> size, bool& opened) {
    net::FileDownload d;
    d.request.url = server.url(path);
    d.expected.size = size;
    d.expected.size_text = "Taille invalide: f";
    d.expected.sha1 = util::digest_hex(util::DigestKind::Sha1, "0123456789");
    d.expected.sha1_text = "SHA-1 invalide: f";
    // The accept hook refuses any unsuccessful status with its own text before a file is opened.
    d.hooks.accept = [](const net::Response& head) -> Status {
      if (head.success()) return {};
      return fail("HTTP " + net::status_text(head.status));
    };
    d.hooks.open = [&] {
      opened = true;
      return net::TempFile::create(temp);
    };
    return net::download_to_file(d);
  };
  bool opened = false;
  // The body passes the expected 10 bytes, giving the size text and an early stop.
  auto over = run("/huge", 10, opened);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Taille invalide: f");
  EXPECT_LT(sent->load(), 64 * kMiB);
  // A body one byte shorter than expected also gives the size text.
  auto shorter = run("/ten", 11, opened);
  ASSERT_FALSE(shorter);
  EXPECT_EQ(shorter.error(), "Taille invalide: f");
  opened = false;
  // The 404 is refused by the accept hook, whose text comes back unchanged, and open is never
  // called.
  auto refused = run("/gone", 10, opened);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "HTTP 404 Not Found");
  EXPECT_FALSE(opened);
  // The planted link is gone and the victim is untouched by all three failures.
  EXPECT_TRUE(files_below(dir).empty());
  EXPECT_EQ(util::read_file_bytes(victim).value(), "keep me");

  fs::create_symlink(victim, temp);
  auto good = run("/ten", 10, opened);
  ASSERT_TRUE(good) << good.error();
  // After a successful download, commit() moves the bytes to the final name as a regular file, not
  // through the link.
  ASSERT_TRUE(good->commit(dir / "f"));
  EXPECT_EQ(util::read_file_bytes(dir / "f").value(), "0123456789");
  EXPECT_FALSE(fs::is_symlink(dir / "f"));
  EXPECT_EQ(util::read_file_bytes(victim).value(), "keep me");
}

// Two downloads of one target share its temporary name (the Modrinth and pack files' fixed form):
// the later one owns the name, and the earlier one neither renames nor removes its file.
TEST(DownloadBounds, TwoDownloadsOfOneTargetNeverTakeEachOthersFile) {
  TempDataHome home;
  const fs::path target = home.root() / "sodium.jar";
  const fs::path temp = home.root() / "sodium.jar.pellux-download";
  // Both handles use the same temporary path; the second create replaces the name the first holds.
  auto first = net::TempFile::create(temp, 0644);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->write("first").ok());
  auto second = net::TempFile::create(temp, 0644);
  ASSERT_TRUE(second.ok()) << second.error();
  ASSERT_TRUE(second->write("second").ok());

  // The first handle no longer owns the name, so its commit fails with the OS text and creates no
  // target.
  EXPECT_EQ(first->commit(target).error(), "Stale file handle (os error 116)");
  EXPECT_FALSE(fs::exists(target));
  // Discarding the first leaves the second's file at the shared name.
  first->discard();
  ASSERT_TRUE(fs::exists(temp));  // still the second's
  ASSERT_TRUE(second->commit(target).ok());
  EXPECT_EQ(*util::read_file_bytes(target), "second");
  // The second's commit renames its file, so the temporary name is gone.
  EXPECT_FALSE(fs::exists(temp));
}

TEST(DownloadBounds, MetadataAndErrorBodiesHaveCeilings) {
  FixtureServer server;
  // One byte over the metadata ceiling, with no length, so the overflow is found by counting.
  Reply metadata = Reply::huge(net::kMetadataCeiling + 1).as_chunked();
  auto sent = metadata.sent;
  server.route("GET", "/manifest.json", metadata);
  // A declared 1 GiB length is refused from the header alone.
  server.route("GET", "/declared.json", Reply::huge(1024 * kMiB));
  auto json = net::http_get_json(server.url("/manifest.json"));
  ASSERT_FALSE(json);
  // The error states the ceiling in bytes, then the URL.
  EXPECT_EQ(json.error(), "Réponse trop volumineuse (plus de 16777216 octets) — " + server.url("/manifest.json"));
  // The client stops reading within 8 MiB past the ceiling.
  EXPECT_LE(sent->load(), net::kMetadataCeiling + 8 * kMiB);
  auto declared = net::http_get_text(server.url("/declared.json"));
  ASSERT_FALSE(declared);
  EXPECT_EQ(declared.error(), "Réponse trop volumineuse (plus de 16777216 octets) — " + server.url("/declared.json"));

  // A failed status's body is read for its text, 64 KiB at most.
  std::string text(net::kErrorBodyLimit - 1, 'e');
  // The "é" would pass the limit, so it is left out whole, and the rest is cut.
  text += "é and more";
  server.route("POST", "/err", Reply::status_only(500, text));
  server.route("POST", "/huge-err", Reply::huge(1024 * kMiB, 500));
  net::Request r;
  r.method = "POST";
  r.url = server.url("/err");
  auto err = net::send(r);
  // A failed status is a successful Result with its status and a cut body, not an error.
  ASSERT_TRUE(err) << err.error();
  EXPECT_EQ(err->status, 500);
  EXPECT_EQ(err->body, std::string(net::kErrorBodyLimit - 1, 'e') + "…");
  r.url = server.url("/huge-err");
  auto huge_err = net::send_bounded(r, net::kServiceReplyCeiling);
  ASSERT_TRUE(huge_err) << huge_err.error();
  // A failed status is read for its text and cut, so the 1 GiB body never meets the service
  // ceiling.
  EXPECT_EQ(huge_err->body, std::string(net::kErrorBodyLimit, 'x') + "…");

  // A service reply past its ceiling.
  server.route("GET", "/big", Reply::bytes(std::string(2000, 'b')));
  net::Request big;
  big.url = server.url("/big");
  // A 2000-byte reply against a 1000-byte ceiling fails with the shared text.
  auto bounded = net::send_bounded(big, 1000);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error(), "Réponse trop volumineuse (plus de 1000 octets) — " + big.url);
}

// The memory sink: past its ceiling the caller's text (announced or counted), a failed status
// worded by its caller whatever its body's size, the client's failures worded by the caller.
TEST(DownloadBounds, TheMemorySinkKeepsItsCeilingInTheCallersText) {
  FixtureServer server;
  FixtureServer other;
  server.route("GET", "/declared", Reply::bytes(std::string(1001, 'd')));
  server.route("GET", "/chunked", Reply::bytes(std::string(1001, 'c')).as_chunked());
  server.route("GET", "/exact", Reply::bytes(std::string(1000, 'e')).as_chunked());
  server.route("GET", "/refused", Reply::status_only(500, std::string(2000, 'r')));
  server.route("GET", "/elsewhere", Reply::redirect(302, other.url("/x")));
  struct Case {
    std::string url;
    std::string result;  // the body, or the error
    bool ok;
    // Only the refused row expects another status.
    long status = 200;
  };
  const Case cases[] = {
      {server.url("/declared"), "trop lourd", false},
      {server.url("/chunked"), "trop lourd", false},
      {server.url("/exact"), std::string(1000, 'e'), true},
      {server.url("/refused"), std::string(2000, 'r'), true, 500},
      {server.url("/elsewhere"), "hop refusé", false},
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/x", "client: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    net::MemoryDownload d;
    d.request.url = c.url;
    d.ceiling = 1000;
    d.too_large = fail(ErrorKind::Invalid, "trop lourd");
    // Allows hops only within this server, so the "/elsewhere" redirect fails with this text.
    d.allow_hop = [&](const std::string& next) -> Status {
      if (next.starts_with(server.base_url())) return {};
      return fail("hop refusé");
    };
    // The client's failure, here the closed port, comes back in the caller's wording.
    d.word_failure = [](Error client) { return fail(ErrorKind::Network, "client: " + client.text); };
    auto got = net::download_to_memory(d);
    ASSERT_EQ(got.ok(), c.ok) << (got ? got->body.substr(0, 40) : got.error());
    if (c.ok) {
      EXPECT_EQ(got->status, c.status);
      EXPECT_EQ(got->body, c.result);
    } else {
      // A prefix check, since the client's text follows the caller's words.
      EXPECT_TRUE(got.error().starts_with(c.result)) << got.error();
    }
  }
  // The refused hop never reached the other server.
  EXPECT_EQ(other.request_count(), 0u);

  // Without a text of its own: the shared one; a failed status is still the caller's to word.
  net::Request r;
  r.url = server.url("/chunked");
  // Without a too_large text, the shared text is used.
  EXPECT_EQ(net::send_bounded(r, 1000).error(), "Réponse trop volumineuse (plus de 1000 octets) — " + r.url);
  r.url = server.url("/refused");
  auto refused = net::send_bounded(r, 1000);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->status, 500);
}

TEST(DownloadBounds, ABodyNeverFollowsARedirectToAnotherOrigin) {
  FixtureServer server;
  FixtureServer other;
  other.route("*", "/steal", Reply::text("stolen"));
  server.route("*", "/same", Reply::text("same origin"));
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    // Routing the same path again replaces its reply, here and again below.
    server.route("POST", "/token", Reply::redirect(status, other.url("/steal")));
    net::Request r;
    r.method = "POST";
    r.url = server.url("/token");
    r.body = net::form_body({{"refresh_token", "secret"}});
    auto res = net::send(r);
    ASSERT_FALSE(res);
    // A 307 or 308 keeps the method and body, so a hop to another origin is refused before any
    // request is sent to it.
    EXPECT_EQ(res.error(), "Redirection refusée vers une autre origine: " + other.url("/steal"));
    EXPECT_EQ(other.request_count(), 0u);
    // The same origin keeps it.
    server.route("POST", "/token", Reply::redirect(status, "/same"));
    auto same = net::send(r);
    ASSERT_TRUE(same) << same.error();
    EXPECT_EQ(same->body, "same origin");
    // On the same origin the body follows the hop unchanged.
    EXPECT_EQ(server.log().back().body, "refresh_token=secret");
  }
  // A 302 turns the POST into a GET without its body: followed anywhere.
  server.route("POST", "/token", Reply::redirect(302, other.url("/steal")));
  net::Request r;
  r.method = "POST";
  r.url = server.url("/token");
  r.body = net::form_body({{"refresh_token", "secret"}});
  // A 302 drops the body and becomes a GET, so the cross-origin hop is allowed.
  auto res = net::send(r);
  ASSERT_TRUE(res) << res.error();
  EXPECT_EQ(other.log().back().method, "GET");
  EXPECT_EQ(other.log().back().body, "");
}

// Behind an HTTPS proxy, the proxy's answer to CONNECT never reads as the server's.
TEST(DownloadBounds, AProxysConnectReplyIsNotTheServers) {
  TempDataHome home;
  for (auto fault : {ScopedHttpsProxy::Fault::AcceptsThenCloses, ScopedHttpsProxy::Fault::Refuses}) {
    SCOPED_TRACE(fault == ScopedHttpsProxy::Fault::Refuses ? "refuses" : "accepts then closes");
    ScopedHttpsProxy proxy(fault);
    // A host under the reserved ".invalid" domain, so the proxy gets a CONNECT for it but the real
    // server is never reached.
    const std::string url = "https://updates.example.invalid/setup.run";

    long status = -1;
    auto json = net::http_get_json(url, status);
    ASSERT_FALSE(json);
    // Status 0: the proxy's reply is not reported as the server's status.
    EXPECT_EQ(status, 0);

    bool opened = false;
    bool answered = true;
    net::FileDownload d;
    d.request.url = url;
    d.hooks.accept = [](const net::Response& head) -> Status {
      if (head.success()) return {};
      return fail("HTTP " + net::status_text(head.status));
    };
    d.hooks.open = [&] {
      opened = true;
      return net::TempFile::create(home.root() / "setup.run");
    };
    d.word_failure = [&](Error client, bool was_answered) {
      // Records whether the client reports that a response arrived.
      answered = was_answered;
      return client;
    };
    auto file = net::download_to_file(d);
    ASSERT_FALSE(file);
    // Without a server response, neither the accept hook's refusal nor open is reached, so no file
    // is created.
    EXPECT_FALSE(opened);
    EXPECT_FALSE(answered) << file.error();
    EXPECT_FALSE(fs::exists(home.root() / "setup.run"));
    // The first head the proxy received is a CONNECT to the target host on port 443.
    EXPECT_EQ(proxy.heads().at(0).rfind("CONNECT updates.example.invalid:443 ", 0), 0u) << proxy.heads().at(0);

    // The transfer engine's handles read the same way: no status arrived, nothing left behind.
    const fs::path objects = home.root() / "objects";
    // The engine fails with the "could not start" wording and leaves nothing under the object
    // directory.
    Status game_file = net::run_downloads({{url, objects / "ab" / "asset", std::string(40, 'a'), 100}});
    ASSERT_FALSE(game_file);
    EXPECT_TRUE(game_file.error().starts_with("Téléchargement impossible: ")) << game_file.error();
    EXPECT_TRUE(files_below(objects / "ab").empty());
  }
}

// A body longer than its Content-Length: only the declared bytes are the body.
TEST(DownloadBounds, BytesPastTheContentLengthAreNotTheBody) {
  TempDataHome home;
  RawServer server([](const std::string&) {
    // Four bytes are declared, then 1 MiB of extra bytes follows on the same connection.
    return "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody" + std::string(1 << 20, 'z');
  });
  fs::path dest = home.root() / "g" / "file";
  // The size and digest expect only the four declared bytes, and the download succeeds with
  // exactly those.
  Status s = net::run_downloads({{server.url("/f"), dest, util::digest_hex(util::DigestKind::Sha1, "body"), 4}});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(util::read_file_bytes(dest).value(), "body");
}

}  // namespace
}  // namespace pellux::testing
