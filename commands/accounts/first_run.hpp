#pragma once
// The first-run check and the guard for builds that ship without a backend.

#include <string>

#include "bridge/backend.hpp"
#include "records/account.hpp"

namespace wisps::commands::accounts {

// Throws "APPIMAGE_NO_BACKEND" when the app runs as an AppImage build that carries no backend.
void require_backend_in_appimage();

// Asks the running backend, or else runs it once; a backend that cannot run reads as a first run.
records::FirstRunResponse check_first_run(bridge::BackendCalls& backend);

// What the one-shot run's output means: the record, or the command's error text.
records::FirstRunResponse read_one_shot_first_run(const std::string& output);

}  // namespace wisps::commands::accounts
