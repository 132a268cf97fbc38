#pragma once
// Where the launcher hands over to the app module. The launcher is GTK only: it paints the splash
// before the dynamic loader has to bind WebKit's libraries (~0.15 s here), then loads the module,
// which holds everything else, and calls its entry once.

#include <memory>

#include "config/app_config.hpp"
#include "shell/native_window.hpp"

namespace wisps::shell {

// The exit code of a restart request: it is never held back, and the app starts again.
inline constexpr int kRestartExitCode = 2147483647;

// What the launcher made before the module was loaded. Both sides are built from this one
// source tree into one executable, so the types agree.
struct Launch {
  config::AppConfig config;
  std::unique_ptr<NativeWindow> splash;  // shown already; null when no splash is configured
};

// The module's entry: runs the app to its end and returns the exit code (kRestartExitCode to start again).
using AppEntry = int (*)(Launch& launch);
inline constexpr const char* kAppEntrySymbol = "wisps_app_main";

}  // namespace wisps::shell
