/* Watches what a user would see while a program starts: runs the program, grabs the whole
 * screen every few milliseconds and prints one line per grab with the share of light pixels
 * (a white or light-grey flash) and of pixels that are not plain black (anything painted).
 * With --shots DIR it also writes each grab as a half-size PNG, for looking at by eye.
 *
 *   screen_probe [--every MS] [--for MS] [--shots DIR] -- PROGRAM [ARGS...]
 *
 * Lines on standard output:  "grab <ms since exec> light=<share> painted=<share>"
 * The program is stopped (SIGTERM, then SIGKILL) when the time is up, unless it ended before;
 * the probe's exit status is 0 when the grabs ran, 1 on bad usage or a failed start. */
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

typedef struct {
  gint64 ms;
  GdkPixbuf* small;
} Shot;

static void measure(GdkPixbuf* pb, double* light, double* painted) {
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  long total = 0, bright = 0, lit = 0;
  /* Every fourth pixel in both directions is plenty for shares of the screen. */
  for (int y = 0; y < h; y += 4) {
    for (int x = 0; x < w; x += 4) {
      const guchar* p = px + (gsize)y * stride + (gsize)x * n;
      const double luma = (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
      ++total;
      if (luma > 0.7) ++bright;
      if (p[0] > 8 || p[1] > 8 || p[2] > 8) ++lit;
    }
  }
  *light = total ? (double)bright / total : 0;
  *painted = total ? (double)lit / total : 0;
}

int main(int argc, char** argv) {
  int every = 40, span = 4000;
  const char* shots = NULL;
  int i = 1;
  for (; i < argc; ++i) {
    if (!strcmp(argv[i], "--every") && i + 1 < argc) every = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--for") && i + 1 < argc) span = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--shots") && i + 1 < argc) shots = argv[++i];
    else if (!strcmp(argv[i], "--")) { ++i; break; }
    else break;
  }
  if (i >= argc || every <= 0 || span <= 0) {
    fprintf(stderr, "usage: screen_probe [--every MS] [--for MS] [--shots DIR] -- PROGRAM [ARGS...]\n");
    return 1;
  }
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "screen_probe: no display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  const int w = gdk_window_get_width(root), h = gdk_window_get_height(root);

  GPid child = 0;
  GError* error = NULL;
  const gint64 t0 = g_get_monotonic_time();
  if (!g_spawn_async(NULL, argv + i, NULL, G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD, NULL, NULL, &child,
                     &error)) {
    fprintf(stderr, "screen_probe: %s\n", error->message);
    return 1;
  }
  GArray* kept = g_array_new(FALSE, FALSE, sizeof(Shot));
  gboolean ended = FALSE;
  while (!ended) {
    const gint64 now = (g_get_monotonic_time() - t0) / 1000;
    if (now > span) break;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
    if (pb) {
      double light = 0, painted = 0;
      measure(pb, &light, &painted);
      printf("grab %ld light=%.4f painted=%.4f\n", (long)now, light, painted);
      fflush(stdout);
      if (shots) {
        Shot s = {now, gdk_pixbuf_scale_simple(pb, w / 2, h / 2, GDK_INTERP_BILINEAR)};
        g_array_append_val(kept, s);
      }
      g_object_unref(pb);
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) ended = TRUE;
    const gint64 next = t0 + (now + every) * 1000;
    const gint64 wait = next - g_get_monotonic_time();
    if (!ended && wait > 0) g_usleep(wait);
  }
  if (!ended) {
    /* A start-up that outlives the watch is stopped, and its children with it (they watch it). */
    kill(child, SIGTERM);
    for (int tries = 0; tries < 100 && waitpid(child, NULL, WNOHANG) != child; ++tries) g_usleep(50000);
    if (waitpid(child, NULL, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, NULL, 0);
    }
  }
  for (guint k = 0; k < kept->len; ++k) {
    Shot* s = &g_array_index(kept, Shot, k);
    char* name = g_strdup_printf("%s/shot-%05ld.png", shots, (long)s->ms);
    if (!gdk_pixbuf_save(s->small, name, "png", &error, NULL)) {
      fprintf(stderr, "screen_probe: %s\n", error->message);
      g_clear_error(&error);
    }
    g_free(name);
    g_object_unref(s->small);
  }
  g_array_free(kept, TRUE);
  return 0;
}
