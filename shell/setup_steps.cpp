#include "shell/setup_steps.hpp"

#include <glib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/locate.hpp"

namespace wisps::shell {

namespace {

// Starts a program that nobody waits for, its outputs discarded; the system's error text on failure.
std::optional<std::string> spawn_detached(const bridge::ProcessCommand& command) {
  std::vector<std::string> argv_store{command.program};
  argv_store.insert(argv_store.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  gchar** envp = g_get_environ();
  for (const auto& [name, value] : command.env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
  const std::string cwd = command.cwd ? command.cwd->string() : std::string();

  GError* error = nullptr;
  GPid pid = 0;
  const gboolean ok = g_spawn_async(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), envp,
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                             G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD),
                                    nullptr, nullptr, &pid, &error);
  g_strfreev(envp);
  if (!ok) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
  }
  // Reap it whenever it ends so it never lingers as a zombie.
  g_child_watch_add(pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
  return std::nullopt;
}

}  // namespace

void cleanup_update_leftovers() {}      // filled by the updates area
void auto_start_model_server() {}       // filled by the models area

bool development_mode() { return !bridge::get_bundled_backend_path().has_value(); }

void start_dev_tts_server() {
  std::thread([] {
    const auto command = bridge::dev_tts_server_command("start");
    if (!command) return;  // no interpreter: nothing to start, nothing to say
    if (auto failure = spawn_detached(*command)) std::fprintf(stderr, "Failed to start TTS server: %s\n", failure->c_str());
  }).detach();
}

void stop_dev_tts_servers() {
  if (const auto command = bridge::dev_tts_server_command("stop")) (void)spawn_detached(*command);
  // A speech server hosted under the Windows subsystem for Linux; absent here, so this start fails quietly.
  (void)spawn_detached({"wsl", {"-d", "Ubuntu-22.04", "--", "pkill", "-f", "tts_server.py"}, std::nullopt, {}});
}

}  // namespace wisps::shell
