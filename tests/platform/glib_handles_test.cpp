// Owning handles for GLib objects, errors and strings.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "util/glib_handles.hpp"

using namespace pellux::util;

namespace {

TEST(GlibHandles, ObjectIsReleasedWithItsHandle) {
  GObject* raw = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  gpointer watched = raw;
  g_object_add_weak_pointer(raw, &watched);
  {
    GObjectRef<GObject> owner(raw);
    // g_object_ref adds a second reference, which this handle adopts; reset() drops only that one.
    GObjectRef<GObject> shared(static_cast<GObject*>(g_object_ref(raw)));
    shared.reset();
    EXPECT_NE(watched, nullptr);  // the first handle still holds it
  }
  // Leaving the scope releases the last reference, so GObject clears the weak pointer.
  EXPECT_EQ(watched, nullptr);
}

TEST(GlibHandles, ErrorFilledByACallIsOwned) {
  GErrorPtr error;
  GCharPtr contents;
  gchar* raw_contents = nullptr;
  // out_ptr(error) hands the call a GError** slot whose result the handle then owns.
  gboolean ok = g_file_get_contents("/nonexistent/pellux/file", &raw_contents, nullptr, out_ptr(error));
  // The handle adopts the contents pointer after every call, including a failing one, where it may
  // be null.
  contents.reset(raw_contents);
  EXPECT_FALSE(ok);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));

  GErrorPtr none;
  // /proc/self/stat exists for any running Linux process, so this read succeeds.
  ok = g_file_get_contents("/proc/self/stat", &raw_contents, nullptr, out_ptr(none));
  contents.reset(raw_contents);
  EXPECT_TRUE(ok);
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(contents, nullptr);
}

TEST(GlibHandles, BytesAndListCells) {
  GBytesRef bytes(g_bytes_new("abc", 3));
  GBytesRef second(g_bytes_ref(bytes.get()));
  // The data stays readable through the second reference after the first one is released.
  bytes.reset();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(second.get(), &size));
  EXPECT_EQ(std::string(data, size), "abc");

  // Static storage keeps the item's address valid for as long as the list cells point at it.
  static int item = 1;
  // The same pointer is appended twice, so the length counts cells, not distinct items.
  GListPtr list(g_list_append(g_list_append(nullptr, &item), &item));
  EXPECT_EQ(g_list_length(list.get()), 2u);
}

}  // namespace
