#pragma once

// Two commands that work without the backend.

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/locate.hpp"
#include "records/result.hpp"

namespace wisps::bridge {

// The backend the app would run: where the packaged backend was looked for, and the backend in
// use with what it answers to "--version" — the packaged one, or in development mode the
// project's bridge script (then `backend_found` is true, `backend_path` the script and
// `is_executable` null). Never fails: a backend that cannot run shows in `test_run_success` and
// `test_run_error`. Blocks while the version run lasts: a run still going at `version_limit` is
// stopped and fails.
nlohmann::json get_backend_diagnostics(const LocateContext& context = LocateContext::current(),
                                       std::chrono::milliseconds version_limit = std::chrono::seconds(20));

// The directory of the running executable; "Failed to get exe path: {}" or "No parent directory".
Result<std::string> get_bundle_dir();

}  // namespace wisps::bridge
