#include "shell/native_window.hpp"

#include <algorithm>

namespace wisps::shell {

NativeWindow::NativeWindow(const config::WindowConfig& cfg, WindowLook look) : look_(std::move(look)) {
  window_.reset(GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  GtkWindow* const window = window_.get();
  // The toolkit's own window background is light grey and shows until the web view has a frame:
  // paint the look's colour instead, from the first frame on.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                     gdk_cairo_set_source_rgba(cr, &static_cast<NativeWindow*>(self)->look_.background);
                     cairo_paint(cr);
                     return FALSE;  // the children draw on top
                   }),
                   this);
  gtk_window_set_title(window, cfg.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(cfg.width), static_cast<int>(cfg.height));
  gtk_window_set_resizable(window, cfg.resizable);
  gtk_window_set_decorated(window, cfg.decorations);
  gtk_window_set_keep_above(window, cfg.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, cfg.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, cfg.skip_taskbar);
  gtk_window_set_deletable(window, cfg.closable);
  gtk_window_set_accept_focus(window, cfg.focus);
  takes_focus_ = cfg.focus;
  if (cfg.all_workspaces) gtk_window_stick(window);
  if (cfg.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER_ALWAYS);
  if (cfg.maximized) gtk_window_maximize(window);
  if (look_.first_frame) {
    // The native frame lies over the page (added below it once it exists) and goes once the page
    // has painted; it takes no input (the page below gets it).
    overlay_ = gtk_overlay_new();
    cover_ = gtk_drawing_area_new();
    g_signal_connect(cover_, "draw", G_CALLBACK(+[](GtkWidget* area, cairo_t* cr, gpointer self) -> gboolean {
                       auto* w = static_cast<NativeWindow*>(self);
                       if (!w->animation_started_ && w->look_.animation.count() > 0) {
                         w->animation_started_ = true;
                         // Frame by frame until the animation is over; then the page may take over.
                         w->animation_tick_ = gtk_widget_add_tick_callback(
                             area,
                             +[](GtkWidget* cover, GdkFrameClock*, gpointer data) -> gboolean {
                               auto* self = static_cast<NativeWindow*>(data);
                               // Timed from the first frame the loop can draw after the first
                               // paint: the launcher loads the rest of the app in between, and a
                               // clock started earlier would skip the fade.
                               if (self->animation_from_ == 0) self->animation_from_ = g_get_monotonic_time();
                               gtk_widget_queue_draw(cover);
                               if (self->progress() < 1) return G_SOURCE_CONTINUE;
                               self->animation_tick_ = 0;
                               if (self->page_waits_) self->remove_cover();
                               return G_SOURCE_REMOVE;
                             },
                             w, nullptr);
                       }
                       w->look_.first_frame(cr, gtk_widget_get_allocated_width(area),
                                            gtk_widget_get_allocated_height(area), w->progress());
                       w->report_first_paint();
                       return TRUE;
                     }),
                     this);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), cover_);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), cover_, TRUE);
    gtk_container_add(GTK_CONTAINER(window), overlay_);
    gtk_widget_show_all(overlay_);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<NativeWindow*>(self)->cover_ = nullptr;  // destroyed with the window
                   }),
                   this);
  if (cfg.visible) show();
}

NativeWindow::~NativeWindow() {
  if (first_paint_source_) g_source_remove(first_paint_source_);
  if (cover_ && animation_tick_) gtk_widget_remove_tick_callback(cover_, animation_tick_);
  g_signal_handlers_disconnect_by_data(gtk(), this);
  if (cover_) g_signal_handlers_disconnect_by_data(cover_, this);
  gtk_widget_destroy(GTK_WIDGET(gtk()));
}

void NativeWindow::show() {
  if (!takes_focus_) {
    // Shown without taking the focus from the window the user is in.
    gtk_window_set_focus_on_map(gtk(), FALSE);
    gtk_widget_show(GTK_WIDGET(gtk()));
    return;
  }
  gtk_window_present(gtk());
}

void NativeWindow::close() { gtk_widget_destroy(GTK_WIDGET(gtk())); }

bool NativeWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(gtk())); }

void NativeWindow::page_painted() {
  // The page shows what the animation ends with: it takes over once that is on screen.
  if (animation_tick_) {
    page_waits_ = true;
  } else {
    remove_cover();
  }
  report_first_paint();
}

double NativeWindow::progress() const {
  if (look_.animation.count() <= 0) return 1;
  if (animation_from_ == 0) return 0;
  const double elapsed_ms = static_cast<double>(g_get_monotonic_time() - animation_from_) / 1000.0;
  return std::min(1.0, elapsed_ms / static_cast<double>(look_.animation.count()));
}

void NativeWindow::remove_cover() {
  if (!cover_) return;
  if (animation_tick_) gtk_widget_remove_tick_callback(cover_, animation_tick_);
  animation_tick_ = 0;
  g_signal_handlers_disconnect_by_data(cover_, this);
  gtk_widget_destroy(cover_);  // the page below, painted by now, shows from the next frame
  cover_ = nullptr;
}

void NativeWindow::report_first_paint() {
  if (painted_) return;
  painted_ = true;
  // Reported after the frame is out, and never from inside a draw: the hand-over may close the window.
  first_paint_source_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer self) -> gboolean {
        auto* w = static_cast<NativeWindow*>(self);
        w->first_paint_source_ = 0;
        if (w->on_first_paint_) w->on_first_paint_();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace wisps::shell
