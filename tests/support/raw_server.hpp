#pragma once
// A bare TCP server on 127.0.0.1 for faults an HTTP library will not write: a body longer than
// its Content-Length, a proxy that answers CONNECT and then closes or refuses. Each connection's
// request head (up to the blank line) goes to `answer`, whose bytes are written back before the
// connection closes.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace pellux::testing
