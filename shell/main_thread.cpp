#include "shell/main_thread.hpp"

#include <glib.h>

#include <memory>
#include <thread>

namespace wisps::shell {

namespace {
// Static initialisation runs on the process's first thread, before main().
const std::thread::id kMainThread = std::this_thread::get_id();
}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == kMainThread; }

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

void run_on_worker(std::function<void()> fn) {
  static GThreadPool* pool = g_thread_pool_new(
      [](gpointer data, gpointer) {
        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
        (*job)();
      },
      nullptr, -1, FALSE, nullptr);
  g_thread_pool_push(pool, new std::function<void()>(std::move(fn)), nullptr);
}

}  // namespace wisps::shell
