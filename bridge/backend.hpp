#pragma once

// The backend: one long-lived child process in server mode, spoken to with one JSON object per
// line, and a one-shot run of the backend for each operation as the last resort.
//
// The application owns one Backend, starts it at set-up (launch) and stops it when the main
// window goes; command bodies reach it through the BackendCalls interface their call carries, so
// tests hand them a fake. Application handles given here or with a request must stay alive while
// the backend runs, and their emit() must not wait for the main thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "bridge/app_handle.hpp"
#include "bridge/child_process.hpp"
#include "bridge/operation.hpp"
#include "records/result.hpp"

namespace wisps::bridge {

namespace detail {
class SidecarProcess;
class Output;
class ReadyFlag;
}  // namespace detail

struct BackendSettings {
  // Replaces the located backend (tests, tools): the persistent start runs it with "server"
  // added, a one-shot run with the operation and its arguments added.
  std::optional<ProcessCommand> command;
  std::chrono::milliseconds ready_timeout{30000};    // for the ready line after a start
  std::chrono::milliseconds shutdown_grace{500};     // between the shutdown line and the kill
  std::chrono::milliseconds default_timeout{60000};  // for a request that names none
  // Where the backend's output is read and its answers finish their requests: the app's main
  // context, so that a call made on the main loop is sent and answered there without a thread
  // hand-off. It must be running while anyone waits for the backend, and its thread never waits
  // for the backend itself (requests sent from it never block). None: a thread of the bridge's own.
  GMainContext* context = nullptr;
};

// What command bodies use of the backend.
class BackendCalls {
 public:
  virtual ~BackendCalls() = default;

  // Whether the persistent backend has sent its ready line.
  virtual bool ready() const = 0;

  // What nearly every command calls. An error the backend reports comes back at once, unmarked.
  // Any other failure:
  //   - when the request reached the backend and `repeatable` is no, it is returned as it is: the
  //     operation may have run, and running it again (a spend, a creation) is not harmless;
  //   - otherwise, with an application handle, the backend is restarted once (or a start already
  //     under way is waited for) and the request sent once more; without a handle, or when the
  //     restart fails, or the second attempt fails in the same way, the operation runs once in a
  //     backend process of its own (streaming tool events through `app` when given).
  // A restart lets the requests in flight that are not harmless to repeat end first (answered or
  // timed out), rather than cutting them off; meanwhile nothing new is sent to that process.
  virtual Result<nlohmann::json> sidecar_execute_with_retry(const Operation& op, AppHandle* app,
                                                            Repeatable repeatable) = 0;

  using Finished = std::function<void(Result<nlohmann::json>)>;
  // sidecar_execute_with_retry() without a waiting caller: `done` runs once with what that would
  // return, on whichever thread the outcome is known (see Backend). Here: at once, in this call.
  virtual void sidecar_execute_with_retry_async(const Operation& op, AppHandle* app, Repeatable repeatable,
                                                Finished done) {
    done(sidecar_execute_with_retry(op, app, repeatable));
  }

  // One attempt through the persistent backend, no retry. Errors the backend reported keep their
  // "[DOZ] " mark; transport failures: "Sidecar not ready", "Sidecar not running", "Failed to send
  // to sidecar stdin", "Sidecar connection lost", "Sidecar command '{}' timed out after {}s",
  // "Missing result/error", "Sidecar process terminated". Stream lines of the request go through
  // `app` (null: through the handle the backend was started with). A restart treats it as not
  // harmless to repeat.
  virtual Result<nlohmann::json> sidecar_execute(const Operation& op, AppHandle* app) = 0;

  // sidecar_execute() without a waiting caller: `done` runs once with what that would return,
  // where the outcome is known (as with sidecar_execute_with_retry_async()). Here: at once.
  virtual void sidecar_execute_async(const Operation& op, AppHandle* app, Finished done) {
    done(sidecar_execute(op, app));
  }

  // Sends the request; nobody reads the answer. Returns once the line is written: at once,
  // unless the backend has stopped reading its input (then within the default time-out; from the
  // thread that reads the output, never: the rest is written on a thread of the bridge's own).
  // Nothing is sent when the backend is not ready.
  virtual void post(const Operation& op) = 0;

  // The one-shot run of an operation; its standard output must be exactly one JSON value. The run
  // has the operation's time-out (the default when none) and is stopped when it passes.
  virtual Result<nlohmann::json> fallback_subprocess_execute(const Operation& op, AppHandle* app) = 0;

  // The one-shot command without the operation, for bodies that read the run's output themselves.
  virtual Result<ProcessCommand> one_shot_command() const = 0;
  // How long such a body lets its run go on before stopping it: the default time-out.
  virtual std::chrono::milliseconds one_shot_time_limit() const { return std::chrono::milliseconds(60000); }
};

class Backend final : public BackendCalls {
 public:
  explicit Backend(BackendSettings settings = {});
  // Stops the process and waits for a launch still under way.
  ~Backend() override;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  const BackendSettings& settings() const { return settings_; }

  // Starts the backend unless one is recorded (ready or not), and waits for its ready line.
  // Stream lines of requests without a handle of their own go through `app` (may be null).
  // Errors: "Python bridge not found at: {}", "[SIDECAR] Failed to spawn: {}",
  // "[SIDECAR] Timed out waiting for ready signal", "[SIDECAR] Process exited before sending
  // ready signal" (as soon as its output closes). The process is stopped on any failure. Only one
  // start runs at a time; a second caller waits for the first and then finds its process.
  Status start_sidecar(AppHandle* app);

  // start_sidecar() on a thread of its own (sidecar_launch_thread); a failure is logged and later
  // requests recover.
  void launch(AppHandle* app);

  // Sends the shutdown line, gives the backend the grace period to exit, kills it if needed and
  // waits for it. Every request still waiting fails with "Sidecar process terminated".
  void stop_sidecar();

  bool ready() const override;
  Result<nlohmann::json> sidecar_execute_with_retry(const Operation& op, AppHandle* app,
                                                    Repeatable repeatable) override;

  // sidecar_execute_with_retry() without a waiting thread: `done` runs once with what that would
  // return. It runs where the output is read (the settings' context) when the answer arrives (keep it short
  // and never wait in it for another request), on the deadline watcher when the time-out passes,
  // on a thread of the bridge's own when the retry rule goes on to a restart or a one-shot run, or
  // in this call when nothing could be sent. Sent from the thread that reads the output, it never
  // waits: a line the backend's input cannot take at once is finished on a thread of the bridge's
  // own. From any other thread, sending may wait while the input is full, up to the time-out.
  void sidecar_execute_with_retry_async(const Operation& op, AppHandle* app, Repeatable repeatable,
                                        Finished done) override;
  Result<nlohmann::json> sidecar_execute(const Operation& op, AppHandle* app) override;
  void sidecar_execute_async(const Operation& op, AppHandle* app, Finished done) override;
  void post(const Operation& op) override;
  Result<nlohmann::json> fallback_subprocess_execute(const Operation& op, AppHandle* app) override;
  Result<ProcessCommand> one_shot_command() const override;
  std::chrono::milliseconds one_shot_time_limit() const override { return settings_.default_timeout; }

 private:
  struct Attempt;
  Attempt try_once(const Operation& op, AppHandle* app, Repeatable repeatable);
  void try_once_async(const Operation& op, AppHandle* app, Repeatable repeatable, std::function<void(Attempt)> finish,
                      std::shared_ptr<detail::Output>* used = nullptr);
  std::optional<Result<nlohmann::json>> settled_by_first(const Operation& op, Repeatable repeatable, Attempt& first);
  Result<nlohmann::json> retry(const Operation& op, AppHandle* app, Repeatable repeatable, const Attempt& first,
                               std::uint64_t starts_seen);
  // Runs `work` on a thread the destructor waits for; the error text when no thread could start.
  std::optional<std::string> run_aside(std::function<void()> work);
  std::function<std::optional<std::string>(std::function<void()>)> aside();
  void sidecar_launch_thread(AppHandle* app);
  Status start_locked(AppHandle* app);
  Status restart_after(AppHandle* app, std::uint64_t failed_generation, std::uint64_t starts_seen);
  void settle_unrepeatable();

  const BackendSettings settings_;

  // The running backend, the flag that says which process is ready, and the counter of request
  // ids: the app's one Backend owns them, rather than the process.
  std::mutex process_mutex_;  // never held while another lock is taken or a process stops
  std::unique_ptr<detail::SidecarProcess> sidecar_process_;
  bool closing_ = false;  // under process_mutex_: the destructor runs, nothing starts any more
  std::unique_ptr<detail::ReadyFlag> sidecar_ready_;
  std::atomic<std::uint64_t> request_counter_{1};
  std::atomic<std::uint64_t> generation_{0};  // of the process recorded last

  std::mutex start_mutex_;  // one start (or restart) at a time
  std::atomic<std::uint64_t> starts_finished_{0};
  std::string last_start_error_;  // under start_mutex_

  std::mutex launches_mutex_;
  std::vector<std::thread> launches_;  // launches and retries of asynchronous requests
};

}  // namespace wisps::bridge
