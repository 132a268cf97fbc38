#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "shell/app.hpp"
#include "shell/base_dirs.hpp"

namespace {

// Starts the app again from its executable, with the same arguments, and returns this
// process's exit status. The path was taken at start-up, before an update could replace the file.
int relaunch(const std::string& exe, char** argv) {
  std::vector<char*> args;
  args.push_back(const_cast<char*>(exe.c_str()));
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  args.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "[SHELL] restart failed: %s\n", error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string exe = wisps::shell::current_executable();
  gtk_init(&argc, &argv);
  auto config = wisps::config::build_app_config_on_context_thread();
  // The app lives until the process ends: command bodies still running on worker threads when
  // the loop stops may hold it, so nothing is torn down behind them.
  auto* app = new wisps::shell::ShellApp(std::move(config));
  int code = app->run();
  if (code == wisps::shell::kRestartExitCode) code = relaunch(exe, argv);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
