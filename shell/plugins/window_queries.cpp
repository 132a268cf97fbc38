// The window plugin's queries ("plugin:window|inner_size", "…|current_monitor", …). Sizes and
// positions are physical pixels; monitors come from GDK. A query names its window by `label`,
// or asks about the calling window when it names none. Nothing here changes a window.

#include <gtk/gtk.h>

#include <cctype>

#include "shell/app.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell::plugins {

namespace {

using commands::CommandError;
using nlohmann::json;

GtkWindow* target(const OpContext& c) {
  if (const auto label = c.call.opt_text("label")) {
    AppWindow* w = c.app->window(*label);
    if (!w) throw CommandError("window not found: " + *label);
    return w->gtk();
  }
  if (!c.window) throw CommandError("window not found");
  return c.window->gtk();
}

int scale(GtkWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); }

json size(int width, int height, int s) { return {{"width", width * s}, {"height", height * s}}; }
json position(int x, int y, int s) { return {{"x", x * s}, {"y", y * s}}; }

GdkWindowState state(GtkWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

json monitor_record(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle g{}, work{};
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &work);
  const int s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", size(g.width, g.height, s)},
          {"position", position(g.x, g.y, s)},
          {"workArea", {{"position", position(work.x, work.y, s)}, {"size", size(work.width, work.height, s)}}},
          {"scaleFactor", static_cast<double>(s)}};
}

GdkMonitor* primary(GdkDisplay* d) {
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  return m ? m : (gdk_display_get_n_monitors(d) > 0 ? gdk_display_get_monitor(d, 0) : nullptr);
}

GdkMonitor* monitor_of(GtkWindow* w) {
  GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w));
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) return gdk_display_get_monitor_at_window(d, gdk);
  int x = 0, y = 0;
  gtk_window_get_position(w, &x, &y);
  return gdk_display_get_monitor_at_point(d, x, y);
}

bool contains_ci(const char* text, const char* part) {
  if (!text) return false;
  std::string t(text);
  for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return t.find(part) != std::string::npos;
}

using Query = json (*)(const OpContext&, GtkWindow*);

}  // namespace

void add_window_ops(commands::Registry& registry) {
  Ops t(registry);
  static const std::pair<const char*, Query> queries[] = {
      {"inner_size",
       [](const OpContext&, GtkWindow* w) -> json {
         int width = 0, height = 0;
         gtk_window_get_size(w, &width, &height);
         return size(width, height, scale(w));
       }},
      {"outer_size",
       [](const OpContext&, GtkWindow* w) -> json {
         if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
           GdkRectangle r{};
           gdk_window_get_frame_extents(gdk, &r);
           return size(r.width, r.height, scale(w));
         }
         int width = 0, height = 0;
         gtk_window_get_size(w, &width, &height);
         return size(width, height, scale(w));
       }},
      {"inner_position",
       [](const OpContext&, GtkWindow* w) -> json {
         int x = 0, y = 0;
         if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk, &x, &y);
         else gtk_window_get_position(w, &x, &y);
         return position(x, y, scale(w));
       }},
      {"outer_position",
       [](const OpContext&, GtkWindow* w) -> json {
         int x = 0, y = 0;
         if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
           GdkRectangle r{};
           gdk_window_get_frame_extents(gdk, &r);
           x = r.x;
           y = r.y;
         } else {
           gtk_window_get_position(w, &x, &y);
         }
         return position(x, y, scale(w));
       }},
      {"scale_factor", [](const OpContext&, GtkWindow* w) -> json { return static_cast<double>(scale(w)); }},
      {"title",
       [](const OpContext&, GtkWindow* w) -> json {
         const char* title = gtk_window_get_title(w);
         return title ? title : "";
       }},
      {"theme",
       [](const OpContext&, GtkWindow*) -> json {
         gboolean dark = FALSE;
         g_autofree gchar* name = nullptr;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name,
                      nullptr);
         const bool is_dark = dark || contains_ci(name, "dark");
         return is_dark ? "dark" : "light";
       }},
      {"is_maximized", [](const OpContext&, GtkWindow* w) -> json { return gtk_window_is_maximized(w) != FALSE; }},
      {"is_minimized",
       [](const OpContext&, GtkWindow* w) -> json { return (state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }},
      {"is_fullscreen",
       [](const OpContext&, GtkWindow* w) -> json { return (state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }},
      {"is_always_on_top",
       [](const OpContext&, GtkWindow* w) -> json { return (state(w) & GDK_WINDOW_STATE_ABOVE) != 0; }},
      {"is_focused", [](const OpContext&, GtkWindow* w) -> json { return gtk_window_is_active(w) != FALSE; }},
      {"is_decorated", [](const OpContext&, GtkWindow* w) -> json { return gtk_window_get_decorated(w) != FALSE; }},
      {"is_resizable", [](const OpContext&, GtkWindow* w) -> json { return gtk_window_get_resizable(w) != FALSE; }},
      {"is_maximizable", [](const OpContext&, GtkWindow* w) -> json { return gtk_window_get_resizable(w) != FALSE; }},
      {"is_minimizable", [](const OpContext&, GtkWindow*) -> json { return true; }},
      {"is_closable", [](const OpContext&, GtkWindow* w) -> json { return gtk_window_get_deletable(w) != FALSE; }},
      {"is_visible",
       [](const OpContext&, GtkWindow* w) -> json { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; }},
      {"is_enabled",
       [](const OpContext&, GtkWindow* w) -> json { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; }},
      {"current_monitor", [](const OpContext&, GtkWindow* w) -> json { return monitor_record(monitor_of(w)); }},
      {"primary_monitor",
       [](const OpContext&, GtkWindow* w) -> json {
         return monitor_record(primary(gtk_widget_get_display(GTK_WIDGET(w))));
       }},
      {"available_monitors",
       [](const OpContext&, GtkWindow* w) -> json {
         GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w));
         json list = json::array();
         for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) list.push_back(monitor_record(gdk_display_get_monitor(d, i)));
         return list;
       }},
      {"monitor_from_point",
       [](const OpContext& c, GtkWindow* w) -> json {
         const double x = c.call.f64("x"), y = c.call.f64("y");
         GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w));
         for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
           GdkMonitor* m = gdk_display_get_monitor(d, i);
           GdkRectangle g{};
           gdk_monitor_get_geometry(m, &g);
           const int s = gdk_monitor_get_scale_factor(m);
           if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s)
             return monitor_record(m);
         }
         return nullptr;
       }},
      {"cursor_position",
       [](const OpContext&, GtkWindow* w) -> json {
         GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
         GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
         if (!pointer) throw CommandError("no pointer device");
         int x = 0, y = 0;
         gdk_device_get_position(pointer, nullptr, &x, &y);
         return {{"x", static_cast<double>(x * scale(w))}, {"y", static_cast<double>(y * scale(w))}};
       }},
  };
  for (const auto& [name, query] : queries) {
    t[std::string("plugin:window|") + name] = on_main([query](const OpContext& c) { return query(c, target(c)); });
  }
  t["plugin:window|get_all_windows"] = on_main([](const OpContext& c) -> json { return c.app->window_labels(); });
}

}  // namespace wisps::shell::plugins
