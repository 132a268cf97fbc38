#pragma once
// The first-run check and the guard for builds that ship without a backend.

#include <string>

#include "bridge/backend.hpp"
#include "commands/registry.hpp"
#include "records/account.hpp"

namespace wisps::commands::accounts {

// Throws "APPIMAGE_NO_BACKEND" when the app runs as an AppImage build that carries no backend.
void require_backend_in_appimage();

// Asks the running backend, or else runs it once; a backend that cannot run reads as a first run.
records::FirstRunResponse check_first_run(bridge::BackendCalls& backend);
// The same call, answered through `reply`: the running backend is asked without anyone waiting,
// and only the one-shot run (when the backend is not ready or failed) goes to a worker.
void check_first_run_later(commands::Call call, commands::Reply reply);

// What the one-shot run's output means: the record, or the command's error text.
records::FirstRunResponse read_one_shot_first_run(const std::string& output);

}  // namespace wisps::commands::accounts
