#include "shell/idle_memory.hpp"

#include <glib.h>
#include <malloc.h>

namespace wisps::shell {

namespace {
// Long enough for the page's first requests and the splash's teardown to have freed their memory.
constexpr guint kSettleMs = 3000;
guint pending = 0;
}  // namespace

void release_start_up_heap() {
  if (pending) return;
  pending = g_timeout_add(kSettleMs, +[](gpointer) -> gboolean {
    pending = 0;
    // glibc keeps freed heap for reuse; after start-up most of it is never needed again.
    malloc_trim(0);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace wisps::shell
