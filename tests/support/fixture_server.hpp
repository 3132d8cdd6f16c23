#pragma once
// Fixture-server kit: real HTTP and HTTPS servers on 127.0.0.1, started inside a test, with
// per-test routes, a request log, faults and an in-flight gauge. Library `pellux_test_kit`.
//
//   FixtureServer server;                       // plain HTTP, a free port
//   server.route("GET", "/mc/game/version_manifest_v2.json", Reply::json(manifest));
//   ScopedServiceUrl meta(net::Service::MojangMeta, server.base_url());
//   ... run the code under test ...
//   EXPECT_EQ(server.count("/mc/game/version_manifest_v2.json"), 1u);
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/base_urls.hpp"

namespace pellux::testing {

// One part of a multipart/form-data request as the server read it.
struct LoggedPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string data;
  bool operator==(const LoggedPart&) const = default;
};

// How a failed expectation shows a part: its fields, and the data's size with its first bytes.
inline std::ostream& operator<<(std::ostream& out, const LoggedPart& part) {
  return out << "{name \"" << part.name << "\", file \"" << part.file_name << "\", type \"" << part.content_type
             << "\", " << part.data.size() << " bytes \"" << part.data.substr(0, 64) << "\"}";
}

struct LoggedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // the raw text after "?", empty when none
  std::string target;  // the request target exactly as sent (path still percent-encoded)
  // Request headers exactly as sent, in order, names as written by the client.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<LoggedPart> parts;  // multipart/form-data bodies, in order
  int client_port = 0;

  // The first header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
  bool has_header(std::string_view name) const { return header(name).has_value(); }
  // A query parameter, percent- and "+"-decoded.
  std::optional<std::string> param(std::string_view name) const;
};

// A gate holds requests open until the test opens it (pause/cancel tests); stop() opens it too.
class Gate {
 public:
  void open();
  bool is_open() const;
  // Waits until `count` requests have arrived at the gate (false after `timeout`).
  bool wait_arrivals(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::size_t arrivals() const;

  // Used by the server.
  void arrive();
  // Waits until opened or until `stopping` is set; true when opened.
  bool wait_open(const std::atomic<bool>& stopping);

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  bool open_ = false;
  std::size_t arrivals_ = 0;
};

enum class Fault {
  None,
  Stall,         // headers never sent: the handler waits until the server stops
  StallBody,     // status and headers sent, then no byte until the server stops
  CloseMidBody,  // declares the whole body's length, sends its first half and closes
  Huge,          // `huge_size` filler bytes made as they are sent (declared, unless chunked)
};

// What a route answers.
struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string content_type = "application/octet-stream";
  std::chrono::milliseconds delay{0};  // before anything is sent
  Fault fault = Fault::None;
  std::shared_ptr<Gate> gate;          // wait at this gate before answering
  bool chunked = false;                // body sent in chunks, without a Content-Length
  std::uint64_t huge_size = 0;         // Fault::Huge
  // Fault::Huge: the bytes that left, so a test sees where the client stopped reading.
  std::shared_ptr<std::atomic<std::uint64_t>> sent;
  // A body written for as long as the response lasts (a held-open event stream): `stream` is
  // called again and again (it may wait a little each time), writes through its argument and
  // answers false to end the body. The body also ends when a write fails (the client left) or the
  // server stops. Sent chunked; `body` is ignored.
  using StreamWrite = std::function<bool(std::string_view)>;
  std::function<bool(const StreamWrite&)> stream;

  static Reply bytes(std::string body, std::string content_type = "application/octet-stream");
  static Reply text(std::string body);  // text/plain; charset=utf-8
  static Reply json(const nlohmann::json& value);
  static Reply json_text(std::string raw);  // a JSON body written by hand (trailing garbage...)
  static Reply status_only(int status, std::string body = "");
  // A 3xx with a Location header, or without one when `location` is empty.
  static Reply redirect(int status, std::string location);
  static Reply file(const std::filesystem::path& path, std::string content_type = "application/octet-stream");
  static Reply stall();
  static Reply close_mid_body(std::string body);
  // A body of `size` filler bytes, never held whole; its Content-Length declared unless chunked.
  static Reply huge(std::uint64_t size, int status = 200);

  Reply with_delay(std::chrono::milliseconds d) &&;
  Reply with_header(std::string name, std::string value) &&;
  Reply with_gate(std::shared_ptr<Gate> g) &&;
  Reply as_chunked() &&;
};

using Handler = std::function<Reply(const LoggedRequest&)>;

// The certificate authority made once per process at test time, and server certificates it signs.
struct TestCertificates {
  std::string ca_pem;
  std::string cert_pem;  // for the names given, 127.0.0.1 and localhost
  std::string key_pem;
};
const std::string& test_ca_pem();
TestCertificates make_server_certificate(const std::vector<std::string>& dns_names = {});
// Makes net/ trust the test CA (and only it) for the rest of the process.
void trust_test_ca();

class FixtureServer {
 public:
  enum class Scheme { Http, Https };

  // Starts at once on 127.0.0.1 and a free port. HTTPS serves a certificate of the test CA for
  // 127.0.0.1, localhost and `dns_names`. Keep-alive and the thread pool allow over 32 clients.
  explicit FixtureServer(Scheme scheme = Scheme::Http, std::vector<std::string> dns_names = {});
  ~FixtureServer();  // stop()
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  int port() const;
  // "http://127.0.0.1:{port}" (or https).
  std::string base_url() const;
  std::string url(std::string_view path) const;

  // Routes match the method ("*" any) and the path exactly, or a prefix when the pattern ends
  // with "*". Later routes win over earlier ones for the same request. Unrouted: 404.
  void route(std::string method, std::string path, Handler handler);
  void route(std::string method, std::string path, Reply reply);
  void clear_routes();

  std::vector<LoggedRequest> log() const;
  std::size_t request_count() const;
  std::size_t count(std::string_view path) const;  // requests to that path, any method
  void clear_log();
  std::set<int> client_ports() const;

  // Requests being handled now, and the most at once since start (or the last reset).
  int in_flight() const;
  int peak_in_flight() const;
  void reset_peak();

  // Stops listening and wakes every stalled or gated handler. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sets an environment variable for a scope and restores the old value (or its absence) after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Points one base-address row (`PELLUX_*_URL`) at a URL for a scope.
class ScopedServiceUrl {
 public:
  ScopedServiceUrl(net::Service service, std::string url);

 private:
  ScopedEnv env_;
};

// Shortens net/'s connect and no-byte limits for a scope (stall tests).
class ScopedTimeLimits {
 public:
  explicit ScopedTimeLimits(std::chrono::seconds idle = std::chrono::seconds(1),
                            std::chrono::milliseconds connect = std::chrono::milliseconds(2000));
  ~ScopedTimeLimits();
  ScopedTimeLimits(const ScopedTimeLimits&) = delete;
  ScopedTimeLimits& operator=(const ScopedTimeLimits&) = delete;
};

// The closed local port every test binary points all `PELLUX_*_URL` rows at before its tests run.
int closed_port();

}  // namespace pellux::testing
