#pragma once
// The native part of an app window: the GTK window with its look before any page has painted.
// GTK only, no WebKit: the launcher shows the splash with it before WebKit is even loaded, and
// the app's window adopts it later. Main thread only.

#include <chrono>
#include <functional>

#include <gtk/gtk.h>

#include "config/app_config.hpp"
#include "shell/owned.hpp"

namespace wisps::shell {

// The theme's background (bg-primary, #0a0e17): what every window and web view shows until its
// page has painted, never the toolkit's light default.
inline constexpr GdkRGBA kThemeBackground{0x0a / 255.0, 0x0e / 255.0, 0x17 / 255.0, 1.0};

// What a window shows before its page has painted.
struct WindowLook {
  GdkRGBA background = kThemeBackground;  // the window and the web view, from the first frame
  // When set, drawn natively in the window's first frame (that draw is the window's first paint)
  // and kept over the page until the page itself has painted. From the first frame after the
  // first paint it is drawn again every frame for `animation`, `progress` going from 0 to 1 with
  // the time (1 after that), and kept over the page until the animation is over.
  std::function<void(cairo_t*, int width, int height, double progress)> first_frame;
  std::chrono::milliseconds animation{0};
};

class NativeWindow {
 public:
  // Shown at once when configured visible.
  NativeWindow(const config::WindowConfig& cfg, WindowLook look);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  GtkWindow* gtk() const { return window_.get(); }
  const WindowLook& look() const { return look_; }
  // Where the page goes: below the native first frame when there is one.
  GtkContainer* content() const { return GTK_CONTAINER(overlay_ ? overlay_ : GTK_WIDGET(window_.get())); }
  bool has_cover() const { return cover_ != nullptr; }

  // True once something showed: the native first frame, or else the page.
  bool painted() const { return painted_; }
  // Called once, after the first frame that showed something is out, never from inside a draw
  // (a listener may close the window). Replaces the listener before; one set after the first
  // paint was reported is not called.
  void on_first_paint(std::function<void()> listener) { on_first_paint_ = std::move(listener); }
  // The page below has painted: the native frame goes, and a first paint is reported if none was.
  void page_painted();

  void show();
  void close();  // destroys the window
  bool is_visible() const;

 private:
  void report_first_paint();
  double progress() const;
  void remove_cover();

  Owned<GtkWindow> window_;  // a reference of our own: valid after the window is destroyed, until we go
  GtkWidget* overlay_ = nullptr;  // holds the page below the native first frame, when there is one
  GtkWidget* cover_ = nullptr;    // the native first frame, over the page until it has painted
  WindowLook look_;
  std::function<void()> on_first_paint_;
  guint first_paint_source_ = 0;
  bool animation_started_ = false;
  gint64 animation_from_ = 0;  // monotonic microseconds of the animation's first tick; 0 before it
  guint animation_tick_ = 0;
  bool page_waits_ = false;    // the page has painted while the animation still runs
  bool painted_ = false;
  bool takes_focus_ = true;
};

}  // namespace wisps::shell
