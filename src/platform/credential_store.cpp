/*
 * Stores secrets in the desktop Secret Service through libsecret, one item per (service, user)
 * pair under a two-attribute schema. Every operation first rejects attributes containing NUL.
 * read, write and remove then search every collection with unlocking requested, and a match that
 * stays locked fails them with the Locked kind. write replaces the first matching item in place,
 * or creates a new item in the default collection when none exists. A mutex-guarded slot holds the
 * process-wide store, which is created lazily and can be replaced.
 */
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/glib_handles.hpp"
#include "util/unicode.hpp"

namespace pellux::platform {
namespace {

const SecretSchema* credential_schema() {
  // The schema matches on the "service" and "user" string attributes; the entry with a null name
  // ends the attribute list, as libsecret requires.
  static const SecretSchema schema = {
      "dev.pellux.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// A bus or service that can't be reached is "no access"; anything the service itself refuses is
// a platform failure.
Error store_error(const GErrorPtr& err) {
  std::string msg = err->message ? err->message : "";
  // Bus, I/O and locked-item errors are reported as being unable to reach the store; every other
  // error domain is reported as a failure of the store itself.
  bool no_access = err->domain == G_DBUS_ERROR || err->domain == G_IO_ERROR ||
                   g_error_matches(err.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
  return fail((no_access ? "Couldn't access platform secure storage: " : "Platform secure storage failure: ") +
              msg);
}

// Attributes travel as C strings: a NUL would silently name another entry.
Status check_attributes(std::string_view service, std::string_view user) {
  if (service.find('\0') != std::string_view::npos)
    return fail("Attribute service is invalid: contains a NUL character");
  if (user.find('\0') != std::string_view::npos) return fail("Attribute user is invalid: contains a NUL character");
  return {};
}

struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;
using SecretValuePtr = std::unique_ptr<SecretValue, GReleaser<secret_value_unref>>;
using HashTablePtr = std::unique_ptr<GHashTable, GReleaser<g_hash_table_unref>>;

// The items whose attributes match, in any collection.
Result<ItemList> search_items(const HashTablePtr& attributes, SecretSearchFlags flags) {
  GErrorPtr err;
  // Opening a session is needed to load secret values; the service handle is released when the
  // function returns.
  GObjectPtr<SecretService> secret_service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, out_error(err)));
  if (err) return store_error(err);
  ItemList items(secret_service_search_sync(secret_service.get(), credential_schema(), attributes.get(),
                                            static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), nullptr,
                                            out_error(err)));
  if (err) return store_error(err);
  return items;
}

// Every item of the entry in any collection, unlocked where the service lets us (it may prompt).
// One that stays locked fails the whole lookup: the entry exists, so it is neither absent nor
// to be written a second time beside it.
Result<ItemList> find_items(const std::string& service, const std::string& user, SecretSearchFlags flags) {
  HashTablePtr attributes(
      secret_attributes_build(credential_schema(), "service", service.c_str(), "user", user.c_str(), nullptr));
  // An empty result is a null GList, so the returned ItemList is null when no item matches.
  PELLUX_TRY(ItemList items, search_items(attributes, static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK)));
  for (GList* item = items.get(); item != nullptr; item = item->next) {
    // One locked item is enough to fail the lookup, even if other matching items were unlocked.
    if (secret_item_get_locked(SECRET_ITEM(item->data))) return fail(ErrorKind::Locked, std::string(kLockedEntryText));
  }
  return items;
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::string> read(std::string_view service, std::string_view user) override {
    if (auto st = check_attributes(service, user); !st) return std::move(st).take_error();
    PELLUX_TRY(ItemList items, find_items(std::string(service), std::string(user), SECRET_SEARCH_LOAD_SECRETS));
    if (!items) return fail(ErrorKind::NotFound, std::string(kNoEntryText));
    // Only the first matching item is read; others with the same attributes are ignored.
    SecretValuePtr value(secret_item_get_secret(SECRET_ITEM(items->data)));
    if (!value) return fail("Platform secure storage failure: the secret could not be read");
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    std::string secret(data, length);
    // The bytes are copied by length, so an embedded NUL is kept, but any text that is not valid
    // UTF-8 is refused.
    if (!util::is_valid_utf8(secret)) return fail(std::string(kBadEncodingText));
    return secret;
  }

  Status write(std::string_view service, std::string_view user, std::string_view secret) override {
    if (auto st = check_attributes(service, user); !st) return st;
    std::string s(service), u(user);
    PELLUX_TRY(ItemList items, find_items(s, u, SECRET_SEARCH_NONE));
    // The value is built from the view's size, so the secret needs no NUL terminator.
    SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GErrorPtr err;
    gboolean ok = FALSE;
    if (items) {
      // Replaced where it stands, whichever collection holds it.
      ok = secret_item_set_secret_sync(SECRET_ITEM(items->data), value.get(), nullptr, out_error(err));
    } else {
      std::string label = s + ":" + u;
      // A new item goes to the default collection, labelled "service:user", with the same two
      // attributes that find_items searches on.
      ok = secret_password_store_binary_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             value.get(), nullptr, out_error(err), "service", s.c_str(), "user",
                                             u.c_str(), nullptr);
    }
    // The error is checked before the return flag, so a libsecret message takes precedence over
    // the generic text.
    if (err) return store_error(err);
    if (!ok) return fail("Platform secure storage failure: the secret was not stored");
    return {};
  }

  Status remove(std::string_view service, std::string_view user) override {
    if (auto st = check_attributes(service, user); !st) return st;
    PELLUX_TRY(ItemList items, find_items(std::string(service), std::string(user), SECRET_SEARCH_NONE));
    if (!items) return fail(ErrorKind::NotFound, std::string(kNoEntryText));
    // Deletes every matching item; it stops at the first error, and items deleted before that stay
    // deleted.
    for (GList* item = items.get(); item != nullptr; item = item->next) {
      GErrorPtr err;
      secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, out_error(err));
      if (err) return store_error(err);
    }
    return {};
  }

  Result<std::vector<std::string>> users(std::string_view service) override {
    if (auto st = check_attributes(service, ""); !st) return std::move(st).take_error();
    const std::string s(service);
    HashTablePtr attributes(secret_attributes_build(credential_schema(), "service", s.c_str(), nullptr));
    // Searches without unlocking or loading secrets, so locked items are listed too and nothing
    // prompts.
    PELLUX_TRY(ItemList items, search_items(attributes, SECRET_SEARCH_NONE));
    std::vector<std::string> out;
    for (GList* item = items.get(); item != nullptr; item = item->next) {
      HashTablePtr found(secret_item_get_attributes(SECRET_ITEM(item->data)));
      if (!found) continue;
      const auto* user = static_cast<const char*>(g_hash_table_lookup(found.get(), "user"));
      // Each matching item adds its name, so the same user can appear more than once; an item
      // without a "user" attribute is skipped.
      if (user != nullptr) out.emplace_back(user);
    }
    return out;
  }
};

std::mutex slot_mutex;
std::shared_ptr<CredentialStore>& slot() {
  static std::shared_ptr<CredentialStore> store;
  return store;
}

}  // namespace

std::shared_ptr<CredentialStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

std::shared_ptr<CredentialStore> credential_store() {
  std::lock_guard<std::mutex> guard(slot_mutex);
  // Created on the first call after startup or after a reset to nullptr; callers keep the
  // shared_ptr they got even if the slot is later replaced.
  if (!slot()) slot() = make_secret_service_store();
  return slot();
}

void set_credential_store(std::shared_ptr<CredentialStore> store) {
  std::lock_guard<std::mutex> guard(slot_mutex);
  slot() = std::move(store);
}

}  // namespace pellux::platform
