/*
 * Wraps raw pixels from the program's GResource data in a pixbuf and makes it GTK's fallback for
 * windows without their own icon.
 */
#include "shell/window_icon.hpp"

#include <gtk/gtk.h>

namespace wisps::shell {

namespace {
constexpr int kSide = 32;
constexpr gsize kBytes = kSide * kSide * 4;
}  // namespace

Owned<GdkPixbuf> default_window_icon() {
  g_autoptr(GBytes) pixels =
      g_resources_lookup_data("/org/wisps/shell/window_icon.rgba", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  // Raw pixels carry no dimensions, so only exactly 32 * 32 * 4 = 4096 bytes are accepted; any
  // other size gives null.
  if (!pixels || g_bytes_get_size(pixels) != kBytes) return nullptr;
  return Owned<GdkPixbuf>(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4));
}

void use_default_window_icon() {
  if (const auto icon = default_window_icon()) gtk_window_set_default_icon(icon.get());
}

}  // namespace wisps::shell
