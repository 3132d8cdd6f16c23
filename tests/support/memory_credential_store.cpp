/*
 * Keeps secrets in a map keyed by (service, user) under one mutex, and checks the injected
 * failures before the map. A blanket failure from fail_with outranks all; then come the
 * per-service read failure or the per-user write refusal, then a locked entry, and only then the
 * map.
 */
#include "support/memory_credential_store.hpp"

namespace pellux::testing {
namespace {

// One kind and text for every read, write or removal of a locked entry.
Error locked_error() { return fail(ErrorKind::Locked, std::string(platform::kLockedEntryText)); }

}  // namespace

Result<std::string> MemoryCredentialStore::read(std::string_view service, std::string_view user) {
  std::lock_guard<std::mutex> g(m_);
  if (failure_) return fail(*failure_);
  if (read_failure_ && read_failure_->first == service) return fail(read_failure_->second);
  if (locked_.contains(Key(service, user))) return locked_error();
  auto it = entries_.find(Key(service, user));
  if (it == entries_.end()) return fail(ErrorKind::NotFound, std::string(platform::kNoEntryText));
  return it->second;
}

Status MemoryCredentialStore::write(std::string_view service, std::string_view user, std::string_view secret) {
  std::lock_guard<std::mutex> g(m_);
  if (failure_) return fail(*failure_);
  if (refused_user_ && *refused_user_ == user) return fail(refused_text_);
  if (locked_.contains(Key(service, user))) return locked_error();
  // A second write for the same pair replaces the secret.
  entries_[Key(service, user)] = std::string(secret);
  return {};
}

Status MemoryCredentialStore::remove(std::string_view service, std::string_view user) {
  std::lock_guard<std::mutex> g(m_);
  if (failure_) return fail(*failure_);
  if (locked_.contains(Key(service, user))) return locked_error();
  if (entries_.erase(Key(service, user)) == 0) return fail(ErrorKind::NotFound, std::string(platform::kNoEntryText));
  return {};
}

// Only the blanket failure applies here, so a locked pair that holds a secret is still listed;
// users come out sorted, since the map orders by service then user.
Result<std::vector<std::string>> MemoryCredentialStore::users(std::string_view service) {
  std::lock_guard<std::mutex> g(m_);
  if (failure_) return fail(*failure_);
  std::vector<std::string> out;
  for (const auto& [key, secret] : entries_) {
    if (key.first == service) out.push_back(key.second);
  }
  return out;
}

}  // namespace pellux::testing
