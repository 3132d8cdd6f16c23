#include "platform/thread.hpp"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pellux::platform {

namespace {
void* thread_entry(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}

void name_this_thread(const std::string& name) {
  // Thread names are limited to 15 bytes.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// The owner, and the threads started without one. Never destroyed: a thread still running at the
// process's end may reach them while static destructors run.
struct Owned {
  struct Kept {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex;
  ThreadOwner owner;
  std::vector<Kept> kept;
};

Owned& owned() {
  static auto* o = new Owned();
  return *o;
}

}  // namespace

Status run_joined_thread(std::size_t stack_bytes, const std::string& name, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_entry, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::strerror(rc));
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return {};
}

void start_owned_thread(std::string name, std::function<void()> body) {
  Owned& o = owned();
  std::unique_lock lock(o.mutex);
  if (o.owner) {
    ThreadOwner owner = o.owner;
    lock.unlock();
    owner(std::move(name), std::move(body));
    return;
  }
  std::erase_if(o.kept, [](Owned::Kept& k) {
    if (!k.done->load()) return false;
    k.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([name = std::move(name), body = std::move(body), done] {
    name_this_thread(name);
    try {
      body();
    } catch (...) {
      // Such a thread reports its own failures; nothing of it may end the process.
    }
    done->store(true);
  });
  o.kept.push_back(Owned::Kept{std::move(thread), std::move(done)});
}

void set_thread_owner(ThreadOwner owner) {
  std::lock_guard lock(owned().mutex);
  owned().owner = std::move(owner);
}

}  // namespace pellux::platform
