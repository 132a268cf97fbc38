#include "shell/native_window.hpp"

namespace wisps::shell {

NativeWindow::NativeWindow(const config::WindowConfig& cfg, WindowLook look) : look_(std::move(look)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);
  // The toolkit's own window background is light grey and shows until the web view has a frame:
  // paint the look's colour instead, from the first frame on.
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                     gdk_cairo_set_source_rgba(cr, &static_cast<NativeWindow*>(self)->look_.background);
                     cairo_paint(cr);
                     return FALSE;  // the children draw on top
                   }),
                   this);
  gtk_window_set_title(window_, cfg.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(cfg.width), static_cast<int>(cfg.height));
  gtk_window_set_resizable(window_, cfg.resizable);
  gtk_window_set_decorated(window_, cfg.decorations);
  gtk_window_set_keep_above(window_, cfg.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, cfg.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, cfg.skip_taskbar);
  gtk_window_set_deletable(window_, cfg.closable);
  gtk_window_set_accept_focus(window_, cfg.focus);
  takes_focus_ = cfg.focus;
  if (cfg.all_workspaces) gtk_window_stick(window_);
  if (cfg.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER_ALWAYS);
  if (cfg.maximized) gtk_window_maximize(window_);
  if (look_.first_frame) {
    // The native frame lies over the page (added below it once it exists) and goes once the page
    // has painted; it takes no input (the page below gets it).
    overlay_ = gtk_overlay_new();
    cover_ = gtk_drawing_area_new();
    g_signal_connect(cover_, "draw", G_CALLBACK(+[](GtkWidget* area, cairo_t* cr, gpointer self) -> gboolean {
                       auto* w = static_cast<NativeWindow*>(self);
                       w->look_.first_frame(cr, gtk_widget_get_allocated_width(area),
                                            gtk_widget_get_allocated_height(area));
                       w->report_first_paint();
                       return TRUE;
                     }),
                     this);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), cover_);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), cover_, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    gtk_widget_show_all(overlay_);
  }
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<NativeWindow*>(self)->cover_ = nullptr;  // destroyed with the window
                   }),
                   this);
  if (cfg.visible) show();
}

NativeWindow::~NativeWindow() {
  if (first_paint_source_) g_source_remove(first_paint_source_);
  g_signal_handlers_disconnect_by_data(window_, this);
  if (cover_) g_signal_handlers_disconnect_by_data(cover_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

void NativeWindow::show() {
  if (!takes_focus_) {
    // Shown without taking the focus from the window the user is in.
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_widget_show(GTK_WIDGET(window_));
    return;
  }
  gtk_window_present(window_);
}

void NativeWindow::close() { gtk_widget_destroy(GTK_WIDGET(window_)); }

bool NativeWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

void NativeWindow::page_painted() {
  if (cover_) {
    g_signal_handlers_disconnect_by_data(cover_, this);
    gtk_widget_destroy(cover_);  // the page below, painted by now, shows from the next frame
    cover_ = nullptr;
  }
  report_first_paint();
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
