// The app module's one exported symbol; the launcher calls it once the splash is on screen.
#include "shell/app.hpp"
#include "shell/app_module.hpp"

extern "C" __attribute__((visibility("default"))) int wisps_app_main(wisps::shell::Launch& launch) {
  // The app lives until the process ends: command bodies still running on worker threads when
  // the loop stops may hold it, so nothing is torn down behind them.
  auto* app = new wisps::shell::ShellApp(std::move(launch.config), std::move(launch.splash));
  return app->run();
}

// The entry's type is the one the launcher calls through.
static_assert(std::is_same_v<decltype(&wisps_app_main), wisps::shell::AppEntry>);
