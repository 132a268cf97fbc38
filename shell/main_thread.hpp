#pragma once
// Hands work to the GTK main thread; nothing else may touch GTK or WebKit.

#include <functional>

namespace wisps::shell {
// Queues fn on the default main context; safe from any thread, also from the main thread itself
// (fn then runs after the current handler returns). Runs in order of arrival.
void run_on_main(std::function<void()> fn);
}  // namespace wisps::shell
