#pragma once
// The processes the app starts and then leaves to themselves (the development speech server).
// Every way out of the app stops them through stop_all(): the main window's end, the loop's end,
// force_exit and the self-test's end. Each is also tied to the app: should the app die without
// stopping them (a crash, a kill), the system sends them SIGTERM. The backend is not among
// them; it ends when its input closes.

#include <glib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bridge/child_process.hpp"
#include "records/result.hpp"

namespace wisps::shell {

class StartedProcesses {
 public:
  // `grace`: how long a child may take to end after SIGTERM before it is killed.
  explicit StartedProcesses(std::chrono::milliseconds grace = std::chrono::seconds(3)) : grace_(grace) {}
  ~StartedProcesses() { stop_all(); }
  StartedProcesses(const StartedProcesses&) = delete;
  StartedProcesses& operator=(const StartedProcesses&) = delete;

  // Main thread only (the tie is to the thread that starts the child, and this one lasts as long
  // as the app). Starts the program with its outputs discarded and returns its pid, or the
  // system's error text. Refused once stop_all() has run: the app is on its way out.
  Result<GPid> start(const bridge::ProcessCommand& command);

  // Main thread only. Sends SIGTERM to every child still running, waits up to the grace for it to
  // end, kills what is left, and reaps them all. Later starts are refused.
  void stop_all();

  // Children started and not yet seen to end.
  std::size_t running() const { return children_.size(); }

 private:
  struct Child {
    GPid pid;
    guint watch;  // reaps the child should it end by itself
  };
  void forget(GPid pid);

  std::chrono::milliseconds grace_;
  std::vector<Child> children_;
  bool closed_ = false;
};

// Starts a program that nobody waits for, its outputs discarded, reaped whenever it ends;
// the system's error text on failure. For short-lived helpers that may outlive the app.
std::optional<std::string> spawn_detached(const bridge::ProcessCommand& command);

}  // namespace wisps::shell
