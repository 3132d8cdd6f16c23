#pragma once
// A local DNS server for the SRV tests: dnsmasq on a free port of 127.0.0.1 that knows only the
// names a test gives it, so that no query leaves the machine.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "logged_child.hpp"
#include "status_fakes.hpp"

namespace pellux::server_status::testing {

inline std::string find_dnsmasq() {
  for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/usr/local/sbin"}) {
    std::filesystem::path candidate = std::filesystem::path(dir) / "dnsmasq";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// A UDP and TCP port of 127.0.0.1 that is free right now.
inline std::uint16_t free_dns_port() {
  for (;;) {
    std::uint16_t port = closed_port();
    int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(udp);
    if (free) return port;
  }
}

// dnsmasq on a free port of 127.0.0.1, answering only for names under "test" from the given
// records, with its query log collected.
class Dnsmasq {
 public:
  Dnsmasq(const std::string& binary, const std::vector<std::string>& records) {
    char dir_template[] = "/tmp/pellux-dnsmasq-XXXXXX";
    dir_ = ::mkdtemp(dir_template);
    std::ofstream(dir_ / "empty.conf").close();
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
      port_ = free_dns_port();
      std::vector<std::string> args = {binary,
                                       "--no-daemon",
                                       "--pid-file",
                                       "--conf-file=" + (dir_ / "empty.conf").string(),
                                       "--port=" + std::to_string(port_),
                                       "--listen-address=127.0.0.1",
                                       "--bind-interfaces",
                                       "--no-resolv",
                                       "--no-hosts",
                                       "--local=/test/",
                                       "--log-queries",
                                       "--log-facility=-"};
      args.insert(args.end(), records.begin(), records.end());
      child_ = std::make_unique<LoggedChild>(args);
      // The "started" line comes once its sockets are bound; an early end means the port was taken.
      started_ = child_->wait_for_log("started") && child_->log().find("FAILED") == std::string::npos;
      if (!started_) child_->stop();
    }
  }
  ~Dnsmasq() {
    child_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  bool started() const { return started_; }
  std::string servers() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string log() const { return child_ ? child_->log() : std::string(); }
  // The query log reaches us a little after the answers: waits (a while at most) for `text`.
  bool wait_for_log(const std::string& text) { return child_ && child_->wait_for_log(text); }

 private:
  std::filesystem::path dir_;
  std::uint16_t port_ = 0;
  bool started_ = false;
  std::unique_ptr<LoggedChild> child_;
};

// A DNS server on a UDP port of 127.0.0.1 that reads every query and never answers.
class SilentDns {
 public:
  SilentDns() {
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("silent DNS cannot bind");
    }
    socklen_t length = sizeof addr;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    reader_ = std::thread([this] {
      pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
      while (::poll(fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0) {
        char query[512];
        if ((fds[0].revents & POLLIN) != 0 && ::recv(socket_, query, sizeof query, 0) > 0) ++queries_;
      }
    });
  }
  ~SilentDns() {
    std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    reader_.join();
    ::close(socket_);
    ::close(stop_);
  }
  SilentDns(const SilentDns&) = delete;
  SilentDns& operator=(const SilentDns&) = delete;

  std::string servers() const { return "127.0.0.1:" + std::to_string(port_); }
  int queries() const { return queries_; }

 private:
  int socket_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> queries_{0};
  std::thread reader_;
};

// The dnsmasq option of one "_minecraft._tcp." SRV record.
inline std::string srv_host(const std::string& name, const std::string& target, std::uint16_t port, int priority, int weight) {
  return "--srv-host=_minecraft._tcp." + name + "," + target + "," + std::to_string(port) + "," +
         std::to_string(priority) + "," + std::to_string(weight);
}

}  // namespace pellux::server_status::testing
