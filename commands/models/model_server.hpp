#pragma once
// The local model server: a plain HTTP peer (by default on 127.0.0.1:11434) that lists its models
// and downloads new ones, reporting progress as one JSON object per line. The app talks to it
// directly, not through the backend.
//
// Failure modes: a server that is not there, answers with a bad status or with a body that is not
// JSON reads as not running; a pull fails with a clear text when the server cannot be reached,
// refuses, reports an error in its stream, stalls longer than the stall limit, or sends nothing
// that reads as progress. Progress already reported stays reported.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "records/codec.hpp"
#include "records/models.hpp"

namespace wisps::commands::models {

struct ModelServerSettings {
  std::string url = "http://127.0.0.1:11434";  // WISPS_MODEL_SERVER overrides it
  // A request that receives nothing for this long fails: no stuck spinner when the server hangs.
  std::chrono::seconds stall_limit{60};          // WISPS_MODEL_SERVER_STALL_SECONDS overrides it

  static ModelServerSettings from_environment();
  // The host and port of `url`; none when it names no port and host we can read.
  std::optional<std::pair<std::string, int>> host_port() const;
};

// GET /api/tags. Never fails: every failure reads as `running` false with no models.
records::OllamaStatusResponse check_model_server(const ModelServerSettings& settings);

// The event payload for one progress line of a pull; none for a line that is empty or not JSON.
std::optional<nlohmann::json> pull_progress_payload(const std::string& line, const std::string& model);

// POST /api/pull, streaming. `on_progress` gets each progress payload and then the final "done"
// payload. Returns the error text, or none when the pull finished.
using ProgressSink = std::function<void(const nlohmann::json&)>;
std::optional<std::string> pull_model(const ModelServerSettings& settings, const std::string& model,
                                      const ProgressSink& on_progress);

// check_ollama_status and pull_ollama_model; start_ollama lives with the shell, which owns the
// processes the app starts.
void register_model_server_commands(Registry& registry);

}  // namespace wisps::commands::models
