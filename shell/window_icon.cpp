#include "shell/window_icon.hpp"

#include <gtk/gtk.h>

namespace wisps::shell {

namespace {
constexpr int kSide = 32;
constexpr gsize kBytes = kSide * kSide * 4;
}  // namespace

GdkPixbuf* default_window_icon() {
  GBytes* pixels = g_resources_lookup_data("/org/wisps/shell/window_icon.rgba", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!pixels) return nullptr;
  GdkPixbuf* icon = nullptr;
  if (g_bytes_get_size(pixels) == kBytes)
    icon = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4);
  g_bytes_unref(pixels);
  return icon;
}

void use_default_window_icon() {
  GdkPixbuf* icon = default_window_icon();
  if (!icon) return;
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

}  // namespace wisps::shell
