// Build tool: scales a PNG to a square icon of the given size, keeping its aspect and alpha.
// Usage: pellux-icon-scale <in.png> <out.png> <size>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <in.png> <out.png> <size>\n", argv[0]);
    return 2;
  }
  int size = std::atoi(argv[3]);
  if (size <= 0) {
    std::fprintf(stderr, "invalid size: %s\n", argv[3]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* scaled = gdk_pixbuf_new_from_file_at_scale(argv[1], size, size, TRUE, &error);
  if (scaled == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 1;
  }
  bool square = gdk_pixbuf_get_width(scaled) == size && gdk_pixbuf_get_height(scaled) == size;
  if (!square) {
    std::fprintf(stderr, "%s: the image is not square\n", argv[1]);
    g_object_unref(scaled);
    return 1;
  }
  gboolean saved = gdk_pixbuf_save(scaled, argv[2], "png", &error, nullptr);
  g_object_unref(scaled);
  if (!saved) {
    std::fprintf(stderr, "%s: %s\n", argv[2], error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
