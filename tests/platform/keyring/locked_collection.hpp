#pragma once
// A second collection in the session's keyring that can be locked and unlocked without a prompt,
// through gnome-keyring's own master-password interface: a keyring the player has not unlocked.
// Its items use the credential store's schema. One such collection exists at a time per session
// bus: the daemon does not cope with unlock prompts of several clients at once when none can show.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>

namespace pellux::testing {

class LockedCollection {
 public:
  LockedCollection() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string lock_path = "/tmp/pellux-locked-collection-" +
                            std::to_string(std::hash<std::string>{}(bus != nullptr ? bus : "")) + ".lock";
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0) ADD_FAILURE() << "lock " << lock_path;
    GError* err = nullptr;
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
    if (!check(err, "secret service")) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // A label (so a keyring file) of its own: one reused right after its removal can lose its
    // new collection to the daemon's late notice of that removal.
    static int made = 0;
    std::string label = "Pellux locked test " + std::to_string(::getpid()) + "-" + std::to_string(++made);
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string(label.c_str()));
    GVariant* reply = call("CreateWithMasterPassword", g_variant_new("(a{sv}@(oayays))", &properties, master()),
                           G_VARIANT_TYPE("(o)"));
    if (reply == nullptr) return;
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    path_ = path;
    g_variant_unref(reply);
  }
  ~LockedCollection() {
    if (!path_.empty()) {
      unlock();
      GError* err = nullptr;
      SecretCollection* collection = secret_collection_new_for_dbus_path_sync(
          service_, path_.c_str(), SECRET_COLLECTION_NONE, nullptr, &err);
      if (collection != nullptr) {
        secret_collection_delete_sync(collection, nullptr, &err);
        g_object_unref(collection);
      }
      g_clear_error(&err);
    }
    if (service_ != nullptr) g_object_unref(service_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }
  LockedCollection(const LockedCollection&) = delete;
  LockedCollection& operator=(const LockedCollection&) = delete;

  bool ready() const { return !path_.empty(); }

  void add(const std::string& service, const std::string& user, const std::string& secret) {
    GError* err = nullptr;
    secret_password_store_sync(schema(), path_.c_str(), "locked test item", secret.c_str(), nullptr, &err, "service",
                               service.c_str(), "user", user.c_str(), nullptr);
    check(err, "store");
  }

  void lock() {
    GError* err = nullptr;
    const gchar* paths[] = {path_.c_str(), nullptr};
    gchar** locked = nullptr;
    secret_service_lock_dbus_paths_sync(service_, paths, nullptr, &locked, &err);
    g_strfreev(locked);
    check(err, "lock");
  }

  void unlock() {
    GVariant* reply = call("UnlockWithMasterPassword", g_variant_new("(o@(oayays))", path_.c_str(), master()),
                           G_VARIANT_TYPE("()"));
    if (reply != nullptr) g_variant_unref(reply);
  }

  // Items of the entry in every collection, locked or not, unlocking nothing.
  std::size_t count(const std::string& service, const std::string& user) {
    GError* err = nullptr;
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", service.c_str(), "user", user.c_str(), nullptr);
    GList* items = secret_service_search_sync(service_, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &err);
    g_hash_table_unref(attributes);
    check(err, "search");
    std::size_t n = g_list_length(items);
    g_list_free_full(items, g_object_unref);
    return n;
  }

 private:
  static const SecretSchema* schema() {
    static const SecretSchema credential = {
        "dev.pellux.Credential",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &credential;
  }

  static bool check(GError* err, const char* what) {
    if (err == nullptr) return true;
    ADD_FAILURE() << what << ": " << err->message;
    g_error_free(err);
    return false;
  }

  GVariant* master() {
    SecretValue* password = secret_value_new("locked-test", -1, "text/plain");
    GVariant* encoded = secret_service_encode_dbus_secret(service_, password);
    secret_value_unref(password);
    return encoded;
  }

  GVariant* call(const char* method, GVariant* parameters, const GVariantType* reply_type) {
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(service_)), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", method, parameters, reply_type,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    check(err, method);
    return reply;
  }

  int lock_fd_ = -1;
  SecretService* service_ = nullptr;
  std::string path_;
};

}  // namespace pellux::testing
