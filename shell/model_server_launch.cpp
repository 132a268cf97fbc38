/*
 * Builds and runs the command that starts the model server, and separately probes whether a TCP
 * port accepts connections. The registered command takes the executable's folder, derives the
 * program and its environment from it, and has the app's started processes launch it on the main
 * thread, blocking until a pid or an error comes back. The probe plays no part in that path.
 */
#include "shell/model_server_launch.hpp"

#include <gio/gio.h>

#include <future>

#include "bridge/locate.hpp"
#include "shell/app.hpp"
#include "shell/main_thread.hpp"

namespace wisps::shell {

namespace fs = std::filesystem;

namespace {

// Starts on the main thread, to which started processes are tied, and waits for the outcome.
Result<GPid> start_on_main(StartedProcesses& started, const bridge::ProcessCommand& command) {
  // On the main thread a queued job could not run before this function returned, so waiting for it
  // would block for good.
  if (on_main_thread()) return started.start(command);
  // Shared because std::function needs a callable it can copy, and a promise cannot be copied.
  auto done = std::make_shared<std::promise<Result<GPid>>>();
  auto outcome = done->get_future();
  run_on_main([&started, command, done] { done->set_value(started.start(command)); });
  return outcome.get();
}

}  // namespace

ModelServerLaunch model_server_launch(const fs::path& dir) {
  ModelServerLaunch launch;
  std::error_code ec;
  const fs::path shipped = dir / "ollama" / "ollama";
  // With an error code passed, a failed lookup counts as no shipped program instead of throwing.
  launch.bundled = fs::exists(shipped, ec);
  launch.command.program = launch.bundled ? shipped.string() : "ollama";
  launch.command.args = {"serve"};
  const fs::path store = dir / "models" / "ollama";
  if (fs::is_directory(store, ec)) launch.command.set_env("OLLAMA_MODELS", store.string());
  return launch;
}

bool port_answers(const std::string& host, int port, int timeout_ms) {
  g_autoptr(GSocketClient) client = g_socket_client_new();
  // GIO takes whole seconds, so the limit is rounded up: 200 ms becomes 1 s and 1500 ms becomes 2
  // s. A limit of 0 stays 0, which GIO reads as no timeout.
  g_socket_client_set_timeout(client, static_cast<guint>((timeout_ms + 999) / 1000));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSocketConnection) connection =
      g_socket_client_connect_to_host(client, host.c_str(), static_cast<guint16>(port), nullptr, &error);
  if (!connection) return false;
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  return true;
}

void register_model_server_launch(commands::Registry& registry) {
  registry.add({"start_ollama", commands::Mode::worker, commands::Repeatable::no,
                [](const commands::Call& call) -> commands::Output {
                  ShellApp* app = call.host().app;
                  if (!app) throw commands::CommandError("start_ollama runs only inside the app");
                  const auto context = bridge::LocateContext::current();
                  if (!context.exe_path) throw commands::CommandError("Failed to get exe path: not found");
                  const fs::path parent = context.exe_path->parent_path();
                  if (parent.empty()) throw commands::CommandError("Failed to get exe directory");
                  const auto launch = model_server_launch(parent);
                  const auto pid = start_on_main(app->started_processes(), launch.command);
                  if (!pid)
                    throw commands::CommandError(
                        std::string(launch.bundled ? "Failed to start bundled Ollama: " : "Failed to start Ollama: ") +
                        pid.error());
                  return true;
                }});
}

}  // namespace wisps::shell
