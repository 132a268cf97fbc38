#include "shell/main_thread.hpp"

#include <glib.h>

namespace wisps::shell {

void run_on_main(std::function<void()> fn) {
  // An idle source always waits for the main loop, whoever calls: invoking directly would run
  // the work in the caller's thread whenever the loop is not running (before start, after quit).
  auto* job = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace wisps::shell
