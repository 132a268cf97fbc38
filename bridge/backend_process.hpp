#pragma once

// Internal to the bridge: one running backend process, the writer its requests use for its
// standard input, the three threads that serve it (a reader routing its standard output and
// finishing requests, a watcher finishing those whose time ran out, a logger for its standard
// error), and the flag that says which process is ready. Backend owns
// these; nothing else starts or stops them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "bridge/app_handle.hpp"
#include "bridge/child_process.hpp"
#include "bridge/fd_io.hpp"
#include "bridge/pending.hpp"
#include "records/result.hpp"

namespace wisps::bridge::detail {

// Which backend process has sent its ready line (0: none). Each process has its own generation,
// so the end of an old process's thread clears the flag only if it still names that process and
// can never hide the readiness of its successor.
class ReadyFlag {
 public:
  bool is_ready() const { return generation_.load(std::memory_order_acquire) != 0; }
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  void set(std::uint64_t generation);
  void clear_if(std::uint64_t generation);
  void clear();
  // The output of process `generation` has closed: it can never become ready, and a start
  // waiting for it stops waiting at once.
  void ended(std::uint64_t generation);

  enum class Start { ready, ended, timed_out };
  // Until process `generation` has sent its ready line, its output has closed, or the deadline.
  Start wait_for_start(std::uint64_t generation, std::chrono::steady_clock::time_point deadline);

 private:
  std::atomic<std::uint64_t> generation_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t last_ready_ = 0;  // under mutex_; never cleared, so a start sees its own ready line
  std::uint64_t last_ended_ = 0;  // under mutex_
};

// One spawned backend and its threads. Stream lines of requests without a handle of their own
// go through `app` (may be null).
class BackendProcess {
 public:
  // Errors: "[SIDECAR] Failed to spawn: {}", "[SIDECAR] Failed to start thread: {}" (the child is
  // then killed and reaped).
  static Result<std::unique_ptr<BackendProcess>> spawn(const ProcessCommand& command, std::uint64_t generation,
                                                       const std::atomic<std::uint64_t>* current_generation,
                                                       ReadyFlag* ready, AppHandle* app);
  ~BackendProcess();
  BackendProcess(const BackendProcess&) = delete;
  BackendProcess& operator=(const BackendProcess&) = delete;

  std::uint64_t generation() const { return generation_; }
  // Shared, so a request still waiting after the process is stopped keeps them alive.
  std::shared_ptr<LineWriter> writer() const { return writer_; }
  std::shared_ptr<PendingRequests> pending() const { return pending_; }

  // Sends the shutdown line, waits up to `grace` for the process to exit, kills it otherwise,
  // reaps it, ends the threads and fails every request still waiting with
  // "Sidecar process terminated".
  void shut_down(std::chrono::milliseconds grace);

 private:
  BackendProcess() = default;
  void retire();

  std::uint64_t generation_ = 0;
  std::unique_ptr<ChildProcess> child_;
  std::shared_ptr<LineWriter> writer_;
  std::shared_ptr<PendingRequests> pending_;
  std::shared_ptr<Canceller> cancel_;
  std::thread reader_, stderr_logger_, deadline_watcher_;
};

}  // namespace wisps::bridge::detail
