/* The floor of the start-up figures: a plain GTK window of the splash's size that paints one
 * colour, and nothing else. Prints "[STARTUP] bare window drawn <ms>" on standard error once its
 * first draw is done (the same moment the app reports "splash painted") and ends. */
#include <gtk/gtk.h>
#include <stdio.h>

static gint64 started;

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  (void)data;
  static gboolean reported = FALSE;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  if (!reported) {
    reported = TRUE;
    fprintf(stderr, "[STARTUP] bare window drawn %.1f ms\n", (g_get_monotonic_time() - started) / 1000.0);
    g_idle_add((GSourceFunc)gtk_main_quit, NULL);
  }
  return TRUE;
}

int main(int argc, char** argv) {
  started = g_get_monotonic_time();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 700, 520);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ALWAYS);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
