#pragma once
// Starting the local model server: the program shipped beside the executable
// ({exe dir}/ollama/ollama) or else the one on PATH, run as "serve", with the shipped model store
// ({exe dir}/models/ollama) named in OLLAMA_MODELS when it exists. A server the app starts is one
// of its started processes, so it ends with the app.

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/child_process.hpp"
#include "commands/registry.hpp"

namespace wisps::shell {

struct ModelServerLaunch {
  bridge::ProcessCommand command;
  bool bundled = false;  // the program beside the executable rather than the one on PATH
};
// The command for a server beside `exe_dir`, or found on PATH.
ModelServerLaunch model_server_launch(const std::filesystem::path& exe_dir);

// Whether something accepts TCP connections on host:port within the limit.
bool port_answers(const std::string& host, int port, int timeout_ms);

// start_ollama: starts a server, whether one runs or not; `true`, or the failure's text. Runs only
// inside the app, which owns the started processes.
void register_model_server_launch(commands::Registry& registry);

}  // namespace wisps::shell
