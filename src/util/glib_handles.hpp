#pragma once
// Owning handles for GLib objects. Header only, for the areas that link GLib (platform, shell):
// util itself links no GLib.
//
//   GObjectRef<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(...));
//   GErrorPtr error;
//   if (!g_file_load_contents(file, nullptr, &data, &size, nullptr, out_ptr(error))) ... error->message
#include <glib-object.h>

#include <memory>

namespace pellux::util {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
// Holds one reference; `GObjectRef<T>(g_object_ref(p))` to share one that is borrowed.
template <class T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
// Strings and buffers GLib hands over with g_free as their release.
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using GBytesRef = std::unique_ptr<GBytes, GBytesUnref>;

// A list whose cells are owned, not its elements (g_list_free).
struct GListFree {
  void operator()(GList* list) const { g_list_free(list); }
};
using GListPtr = std::unique_ptr<GList, GListFree>;

// The GError** a GLib call fills, owned by `slot` once the call returns.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& slot) : slot_(slot) {}
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { slot_.reset(raw_); }
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& slot_;
  GError* raw_ = nullptr;
};
inline GErrorOut out_ptr(GErrorPtr& slot) { return GErrorOut(slot); }

}  // namespace pellux::util
