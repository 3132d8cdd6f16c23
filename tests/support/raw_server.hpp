#pragma once
// A bare TCP server on 127.0.0.1 for faults an HTTP library will not write: a body longer than
// its Content-Length, a proxy that answers CONNECT and then closes or refuses. Each connection's
// request head (up to the blank line) goes to `answer`, whose bytes are written back before the
// connection closes.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_server.hpp"

namespace pellux::testing {

class RawServer {
 public:
  explicit RawServer(std::function<std::string(const std::string& head)> answer);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "") const;
  // The request heads received so far.
  std::vector<std::string> heads() const;

 private:
  void serve();
  std::function<std::string(const std::string&)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// An HTTPS proxy for a scope: `https_proxy` points at it and `no_proxy` is cleared. Its answer to
// CONNECT is the fault asked for; no server behind it is ever reached.
class ScopedHttpsProxy {
 public:
  enum class Fault {
    AcceptsThenCloses,  // "200 Connection established", then the connection closes
    Refuses,            // "403 Forbidden"
  };
  explicit ScopedHttpsProxy(Fault fault);
  // The CONNECT heads received so far.
  std::vector<std::string> heads() const { return server_.heads(); }

 private:
  RawServer server_;
  ScopedEnv https_proxy_;
  ScopedEnv no_proxy_;
  ScopedEnv no_proxy_upper_;
};

// A front for a fixture server whose connections end after their response without saying so
// (no "Connection: close"), as some HTTP/1.1 servers do: a client that sends another request on
// such a connection sees it closed unanswered, and must retry over a new one. Each request line
// is dropped so at most twice, then answered wherever it comes (a client's own retries end).
// Requests are passed to the server behind and its answers relayed. For the front's life net/
// connects here in place of the server behind (its URLs unchanged).
class ClosingFront {
 public:
  explicit ClosingFront(const FixtureServer& behind);
  ~ClosingFront();
  ClosingFront(const ClosingFront&) = delete;
  ClosingFront& operator=(const ClosingFront&) = delete;

 private:
  static constexpr int kDropsPerRequest = 2;
  void serve();
  void relay(int conn);
  std::string answer(std::string head) const;
  int behind_port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::map<std::string, int> dropped_;  // request lines closed unanswered, and how often
  std::condition_variable idle_;
  std::size_t active_ = 0;  // connections being relayed
  std::thread thread_;
};

}  // namespace pellux::testing
