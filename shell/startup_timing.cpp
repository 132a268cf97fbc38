#include "shell/startup_timing.hpp"

#include <glib.h>

#include <cstdio>

namespace wisps::shell {

void startup_milestone(const char* what) {
  static const gint64 started = g_get_monotonic_time();
  static const bool enabled = g_getenv("WISPS_STARTUP_TIMINGS") != nullptr;
  if (enabled) std::fprintf(stderr, "[STARTUP] %s %.1f ms\n", what, (g_get_monotonic_time() - started) / 1000.0);
}

}  // namespace wisps::shell
