#include "platform/thread.hpp"

#include <pthread.h>

#include <cstring>

namespace pellux::platform {

namespace {
void* thread_entry(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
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
  // Thread names are limited to 15 bytes.
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace pellux::platform
