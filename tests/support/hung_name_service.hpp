#pragma once
// A name service that hangs: every lookup of the system resolver blocks until the test releases
// it, then finds nothing. It records the hosts asked for.
#include <netdb.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/resolver.hpp"

namespace pellux::testing {

class HungNameService {
 public:
  HungNameService() {
    platform::set_address_info_function([state = state_](const char* host, const addrinfo*, addrinfo**) {
      std::unique_lock lock(state->mutex);
      state->hosts.emplace_back(host);
      state->released_cv.wait(lock, [&] { return state->released; });
      return EAI_NONAME;
    });
  }
  ~HungNameService() {
    release();
    platform::set_address_info_function(nullptr);
  }
  HungNameService(const HungNameService&) = delete;
  HungNameService& operator=(const HungNameService&) = delete;

  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->released = true;
    }
    state_->released_cv.notify_all();
  }

  std::vector<std::string> hosts() const {
    std::lock_guard lock(state_->mutex);
    return state_->hosts;
  }

 private:
  // Shared with the lookups, which may outlive this object.
  struct State {
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    std::vector<std::string> hosts;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace pellux::testing
