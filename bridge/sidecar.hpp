#pragma once

// The persistent backend: one long-lived child process in server mode, spoken to with one JSON
// object per line. Process-wide: at most one backend runs at a time.
//
// The shell calls launch() at set-up and stop_sidecar() when the main window is destroyed;
// requests go through execute.hpp. Application handles given here or with a request must stay
// alive while the backend runs, and their emit() must not wait for the main thread.

#include <chrono>
#include <optional>

#include "bridge/app_handle.hpp"
#include "bridge/child_process.hpp"
#include "records/result.hpp"

namespace wisps::bridge {

struct BridgeSettings {
  // Replaces the located backend (tests, tools): the persistent start runs it with "server"
  // added, a one-shot run with the operation and its arguments added.
  std::optional<ProcessCommand> backend;
  std::chrono::milliseconds ready_timeout{30000};   // for the ready line after a start
  std::chrono::milliseconds shutdown_grace{500};    // between the shutdown line and the kill
  std::chrono::milliseconds default_timeout{60000};  // for a request that names none
};

// Takes effect for the next start and the next request.
void configure(BridgeSettings settings);
BridgeSettings current_settings();

// Starts the backend unless one is recorded (ready or not), and waits for its ready line.
// Stream lines of requests without a handle of their own go through `app` (may be null).
// Errors: "Python bridge not found at: {}", "[SIDECAR] Failed to spawn: {}",
// "[SIDECAR] Timed out waiting for ready signal" (the process is then stopped). Only one start
// runs at a time; a second caller waits for the first and then finds its process.
Status start_sidecar(AppHandle* app);

// Sends the shutdown line, gives the backend the grace period to exit, kills it if needed and
// waits for it. Every request still waiting fails with "Sidecar process terminated".
void stop_sidecar();

// start_sidecar on a thread of its own; a failure is logged and later requests recover.
void launch(AppHandle* app);

// Whether the current backend has sent its ready line (the first-run check reads it).
bool sidecar_ready();

}  // namespace wisps::bridge
