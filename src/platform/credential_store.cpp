#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <mutex>
#include <string>

#include "util/unicode.hpp"

namespace pellux::platform {
namespace {

const SecretSchema* credential_schema() {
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
Error store_error(GError* err) {
  std::string msg = err->message ? err->message : "";
  bool no_access = err->domain == G_DBUS_ERROR || err->domain == G_IO_ERROR ||
                   g_error_matches(err, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
  g_error_free(err);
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

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::string> read(std::string_view service, std::string_view user) override {
    if (auto st = check_attributes(service, user); !st) return std::move(st).take_error();
    std::string s(service), u(user);
    GError* err = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(credential_schema(), nullptr, &err, "service",
                                                            s.c_str(), "user", u.c_str(), nullptr);
    if (err != nullptr) return store_error(err);
    if (value == nullptr) return fail(ErrorKind::NotFound, std::string(kNoEntryText));
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    std::string secret(data, length);
    secret_value_unref(value);
    if (!util::is_valid_utf8(secret)) return fail(std::string(kBadEncodingText));
    return secret;
  }

  Status write(std::string_view service, std::string_view user, std::string_view secret) override {
    if (auto st = check_attributes(service, user); !st) return st;
    std::string s(service), u(user);
    std::string label = s + ":" + u;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* err = nullptr;
    gboolean ok = secret_password_store_binary_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                    value, nullptr, &err, "service", s.c_str(), "user", u.c_str(),
                                                    nullptr);
    secret_value_unref(value);
    if (err != nullptr) return store_error(err);
    if (!ok) return fail("Platform secure storage failure: the secret was not stored");
    return {};
  }

  Status remove(std::string_view service, std::string_view user) override {
    if (auto st = check_attributes(service, user); !st) return st;
    std::string s(service), u(user);
    GError* err = nullptr;
    gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &err, "service", s.c_str(), "user",
                                                  u.c_str(), nullptr);
    if (err != nullptr) return store_error(err);
    if (!removed) return fail(ErrorKind::NotFound, std::string(kNoEntryText));
    return {};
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
  if (!slot()) slot() = make_secret_service_store();
  return slot();
}

void set_credential_store(std::shared_ptr<CredentialStore> store) {
  std::lock_guard<std::mutex> guard(slot_mutex);
  slot() = std::move(store);
}

}  // namespace pellux::platform
