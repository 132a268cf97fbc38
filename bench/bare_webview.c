/* The floor of the idle memory figure: a GTK window of the main window's size holding one web
 * view, set up as the app's (drawn without compositing), showing a small dark page with a text
 * field that has the focus, so that its caret blinks as the sign-in screen's does. Prints
 * "[STARTUP] bare view loaded <ms>" on standard error once the page has loaded and stays until it
 * is stopped, so that the WebKit processes it needs can be measured idle. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static gint64 started;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED)
    fprintf(stderr, "[STARTUP] bare view loaded %.1f ms\n", (g_get_monotonic_time() - started) / 1000.0);
}

int main(int argc, char** argv) {
  started = g_get_monotonic_time();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view,
                            "<!doctype html><body style='background:#0a0a0f;color:#eee;font-family:sans-serif'>"
                            "<h1>Sign in</h1><input placeholder='Username' autofocus></body>",
                            "about:blank");
  gtk_main();
  return 0;
}
