#pragma once
// In-memory credential store for tests; can be told to fail like an unreachable keyring.
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/credential_store.hpp"

namespace pellux::testing {

class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  using Key = std::pair<std::string, std::string>;

  Result<std::string> read(std::string_view service, std::string_view user) override;
  Status write(std::string_view service, std::string_view user, std::string_view secret) override;
  Status remove(std::string_view service, std::string_view user) override;
  Result<std::vector<std::string>> users(std::string_view service) override;

  // Every later call fails with `text` (nullopt: works again).
  void fail_with(std::optional<std::string> text) {
    std::lock_guard<std::mutex> g(m_);
    failure_ = std::move(text);
  }
  // Reads of `service` alone fail with `text`, as a locked keyring would (nullopt: readable again).
  void fail_reads_of(std::optional<std::string> service, std::string text = {}) {
    std::lock_guard<std::mutex> g(m_);
    read_failure_.reset();
    if (service) read_failure_.emplace(std::move(*service), std::move(text));
  }
  // Writes for `user` alone fail with `text` (nullopt: accepted again).
  void refuse_writes_of(std::optional<std::string> user, std::string text = {}) {
    std::lock_guard<std::mutex> g(m_);
    refused_user_ = std::move(user);
    refused_text_ = std::move(text);
  }
  // The entry stays in a keyring the desktop did not unlock: every read, write and removal of it
  // fails with the locked text and kind, as the Secret Service store does.
  void lock_entry(std::string service, std::string user) {
    std::lock_guard<std::mutex> g(m_);
    locked_.emplace(std::move(service), std::move(user));
  }
  std::map<Key, std::string> entries() {
    std::lock_guard<std::mutex> g(m_);
    return entries_;
  }

 private:
  std::mutex m_;
  std::map<Key, std::string> entries_;
  std::set<Key> locked_;
  std::optional<std::string> failure_;
  std::optional<std::pair<std::string, std::string>> read_failure_;
  std::optional<std::string> refused_user_;
  std::string refused_text_;
};

}  // namespace pellux::testing
