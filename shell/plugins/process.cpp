// The process plugin's restart and, until the self-updater is built, the updater's operations.

#include "shell/app.hpp"
#include "shell/main_thread.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell::plugins {

void add_process_ops(commands::Registry& registry) {
  Ops t(registry);
  t["plugin:process|restart"] = on_main([](const OpContext& c) -> nlohmann::json {
    // Answer first; the app ends once the answer is on its way.
    ShellApp* app = c.app;
    run_on_main([app] { app->request_exit(kRestartExitCode); });
    return nullptr;
  });
  for (const char* op : {"check", "download", "download_and_install", "install"}) {
    const std::string key = std::string("plugin:updater|") + op;
    t[key] = on_main([key](const OpContext&) -> nlohmann::json {
      throw commands::CommandError("The self-updater is not available in this build (" + key + ")");
    });
  }
}

}  // namespace wisps::shell::plugins
