#pragma once
// A stand-in for the local Discord client: a Unix socket `discord-ipc-N` in a folder the test
// gives (used as $XDG_RUNTIME_DIR), serving one connection at a time on its own thread. It answers
// the handshake with READY and each SET_ACTIVITY as the test's script says, and logs every frame.
#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fixture_server.hpp"
#include "support/scratch_dir.hpp"

namespace pellux::testing {

// A fresh folder as $XDG_RUNTIME_DIR for one test, so no test reaches a Discord that runs on
// the machine; removed afterwards.
class ScopedRuntimeDir {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_{"pellux-rpc"};
  ScopedEnv env_{"XDG_RUNTIME_DIR", dir_.path().string()};  // restored before the folder goes
};

struct DiscordLoggedFrame {
  std::uint32_t opcode = 0;
  nlohmann::json payload;
};

// How the fake answers one SET_ACTIVITY.
enum class DiscordReply {
  Ok,          // {"cmd":"SET_ACTIVITY","evt":null,...}
  Error,       // {"cmd":"SET_ACTIVITY","evt":"ERROR",...}
  NoCmd,       // {"evt":null,"data":{}}: no cmd at all
  Close,       // op 2, then the connection ends
  PingThenOk,  // op 3 first, then the Ok reply
  Silent,      // no reply at all
};

class FakeDiscordServer {
 public:
  explicit FakeDiscordServer(std::filesystem::path folder, int index = 0)
      : path_(std::move(folder) / ("discord-ipc-" + std::to_string(index))) {
    std::filesystem::remove(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    bound_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(listener_, 4) == 0;
    if (::pipe2(stop_, O_CLOEXEC) != 0) bound_ = false;
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDiscordServer() {
    char byte = 1;
    (void)!::write(stop_[1], &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  FakeDiscordServer(const FakeDiscordServer&) = delete;
  FakeDiscordServer& operator=(const FakeDiscordServer&) = delete;

  bool listening() const { return bound_; }

  // Answers for the next SET_ACTIVITY frames, in order; Ok once the script is used up.
  void script(std::vector<DiscordReply> replies) {
    std::lock_guard lock(mutex_);
    script_.assign(replies.begin(), replies.end());
  }

  std::vector<DiscordLoggedFrame> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // The `state` of every SET_ACTIVITY received, in order.
  std::vector<std::string> activity_states() {
    std::vector<std::string> out;
    for (const DiscordLoggedFrame& f : frames()) {
      if (f.opcode == 1 && f.payload.value("cmd", "") == "SET_ACTIVITY") {
        out.push_back(f.payload["args"]["activity"].value("state", ""));
      }
    }
    return out;
  }
  int connections() {
    std::lock_guard lock(mutex_);
    return connections_;
  }

  // Polls `done` until it holds or `limit` passes.
  static bool wait_until(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  // Waits for `fd` to be readable; false once the test stops the server.
  bool wait_readable(int fd) {
    pollfd watch[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    for (;;) {
      int n = ::poll(watch, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (watch[1].revents & POLLIN)) return false;
      if (watch[0].revents) return true;
    }
  }
  bool read_exact(int fd, char* data, std::size_t size) {
    for (std::size_t got = 0; got < size;) {
      if (!wait_readable(fd)) return false;
      ssize_t n = ::recv(fd, data + got, size - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  static void send_frame(int fd, std::uint32_t opcode, const nlohmann::json& payload) {
    std::string body = payload.dump();
    std::string frame(8, '\0');
    for (int i = 0; i < 4; ++i) {
      frame[i] = static_cast<char>((opcode >> (8 * i)) & 0xFF);
      frame[4 + i] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    }
    frame += body;
    (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }

  DiscordReply next_reply() {
    std::lock_guard lock(mutex_);
    if (script_.empty()) return DiscordReply::Ok;
    DiscordReply reply = script_.front();
    script_.pop_front();
    return reply;
  }

  // One connection, until the peer or a Close reply ends it. False when the server stops.
  bool serve_connection(int fd) {
    for (;;) {
      char header[8];
      if (!read_exact(fd, header, sizeof header)) return !stopping();
      std::uint32_t opcode = 0, length = 0;
      for (int i = 0; i < 4; ++i) {
        opcode |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])) << (8 * i);
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[4 + i])) << (8 * i);
      }
      std::string body(length, '\0');
      if (!read_exact(fd, body.data(), body.size())) return !stopping();
      nlohmann::json payload = nlohmann::json::parse(body, nullptr, false);
      {
        std::lock_guard lock(mutex_);
        frames_.push_back({opcode, payload});
      }
      if (opcode == 0) {
        send_frame(fd, 1, {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}, {"nonce", nullptr}});
      } else if (opcode == 2) {
        return true;
      } else if (opcode == 1 && payload.value("cmd", "") == "SET_ACTIVITY") {
        nlohmann::json nonce = payload.value("nonce", nlohmann::json());
        nlohmann::json ok = {{"cmd", "SET_ACTIVITY"}, {"evt", nullptr}, {"data", payload["args"]["activity"]},
                             {"nonce", nonce}};
        switch (next_reply()) {
          case DiscordReply::Ok: send_frame(fd, 1, ok); break;
          case DiscordReply::PingThenOk:
            send_frame(fd, 3, {{"ping", 7}});
            send_frame(fd, 1, ok);
            break;
          case DiscordReply::Error:
            send_frame(fd, 1, {{"cmd", "SET_ACTIVITY"}, {"evt", "ERROR"},
                               {"data", {{"code", 4000}, {"message", "activité refusée"}}}, {"nonce", nonce}});
            break;
          case DiscordReply::NoCmd: send_frame(fd, 1, {{"evt", nullptr}, {"data", nlohmann::json::object()}}); break;
          case DiscordReply::Silent: break;
          case DiscordReply::Close:
            send_frame(fd, 2, {{"code", 1000}, {"message", "bye"}});
            return true;
        }
      }
    }
  }

  bool stopping() {
    pollfd watch{stop_[0], POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0;
  }

  void serve() {
    while (bound_ && wait_readable(listener_)) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard lock(mutex_);
        ++connections_;
      }
      bool go_on = serve_connection(fd);
      ::close(fd);
      if (!go_on) return;
    }
  }

  std::filesystem::path path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  bool bound_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<DiscordReply> script_;
  std::vector<DiscordLoggedFrame> frames_;
  int connections_ = 0;
};

}  // namespace pellux::testing
