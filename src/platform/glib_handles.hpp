#pragma once
// Owning handles for GLib references: each releases its object with the matching GLib call when it
// goes out of scope, so no early return leaks a reference or an error. The secret store (libsecret
// is GLib) and the window shell share them.
#include <glib-object.h>

#include <memory>
#include <string>

namespace pellux::platform {

template <auto Release>
struct GReleaser {
  template <class T>
  void operator()(T* p) const {
    if (p != nullptr) Release(p);
  }
};

// A strong reference to any GObject (widgets' floating references must be sunk first).
template <class T>
using GObjectPtr = std::unique_ptr<T, GReleaser<g_object_unref>>;
using GErrorPtr = std::unique_ptr<GError, GReleaser<g_error_free>>;
using GCharPtr = std::unique_ptr<gchar, GReleaser<g_free>>;
using GBytesPtr = std::unique_ptr<GBytes, GReleaser<g_bytes_unref>>;

// Hands a GError** to a GLib call and takes what it sets: `call(..., out_error(error))`.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& owner) : owner_(owner) {}
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { owner_.reset(raw_); }
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& owner_;
  GError* raw_ = nullptr;
};

inline GErrorOut out_error(GErrorPtr& owner) { return GErrorOut(owner); }

// The error's message, or `fallback` when GLib set none.
inline std::string error_text(const GErrorPtr& error, const char* fallback) {
  return error && error->message ? error->message : fallback;
}

}  // namespace pellux::platform
