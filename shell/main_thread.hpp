#pragma once
// Hands work to the GTK main thread; nothing else may touch GTK or WebKit.

#include <functional>

namespace wisps::shell {
// Queues fn on the default main context; safe from any thread, also from the main thread itself
// (fn then runs after the current handler returns). Runs in order of arrival.
void run_on_main(std::function<void()> fn);

// Whether the caller is the process's first thread, the one that runs GTK's loop.
bool on_main_thread();

// Runs fn on a worker of one process-wide pool that grows on demand: bodies block on the
// backend or the disk, and a fixed pool would queue calls behind them. fn hands its result to
// the main thread itself (run_on_main), moving out whatever must be released there.
void run_on_worker(std::function<void()> fn);
}  // namespace wisps::shell
