#include "shell/setup_steps.hpp"

#include <glib.h>

#include <cstdio>
#include <thread>

#include "bridge/locate.hpp"
#include "shell/main_thread.hpp"

namespace wisps::shell {

void cleanup_update_leftovers() {}      // filled by the updates area
void auto_start_model_server() {}       // filled by the models area

bool development_mode() { return !bridge::get_bundled_backend_path().has_value(); }

void start_dev_tts_server(StartedProcesses& started) {
  std::thread([&started] {
    auto command = bridge::dev_tts_server_command("start");
    if (!command) return;  // no interpreter: nothing to start, nothing to say
    // Looking for the interpreter may run it, so that happens here; the start itself happens on
    // the main thread, to which the server is tied.
    run_on_main([&started, command = std::move(*command)] {
      if (auto pid = started.start(command); !pid)
        std::fprintf(stderr, "Failed to start TTS server: %s\n", pid.error().c_str());
    });
  }).detach();
}

namespace {
constexpr int kDevElectrumPort = 50104;
constexpr int kDevExplorerPort = 50180;
}  // namespace

void start_dev_chain_peers(StartedProcesses& started) {
  const auto command = bridge::dev_chain_peers_command(kDevElectrumPort, kDevExplorerPort);
  if (!command) return;
  if (auto pid = started.start(*command); !pid)
    std::fprintf(stderr, "Failed to start the local chain peers: %s\n", pid.error().c_str());
}

std::string dev_chain_settings_script() {
  const std::string settings = R"({"electrum":["ws://127.0.0.1:)" + std::to_string(kDevElectrumPort) +
                               R"("],"explorer":"http://127.0.0.1:)" + std::to_string(kDevExplorerPort) +
                               R"(/bitcoin-cash/push/transaction"})";
  return "try { localStorage.setItem('wisps.chain-settings', '" + settings + "'); } catch (e) {}\n";
}

void stop_dev_tts_servers() {
  if (const auto command = bridge::dev_tts_server_command("stop")) (void)spawn_detached(*command);
  // A speech server hosted under the Windows subsystem for Linux; absent here, so this start fails quietly.
  (void)spawn_detached({"wsl", {"-d", "Ubuntu-22.04", "--", "pkill", "-f", "tts_server.py"}, std::nullopt, {}});
}

}  // namespace wisps::shell
