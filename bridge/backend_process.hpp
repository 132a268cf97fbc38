#pragma once

// Internal to the bridge: one running backend process, the writer its requests use for its
// standard input, what serves it (its standard output read and routed on a main context, a
// watcher thread finishing requests whose time ran out, a logger thread for its standard error),
// and the flag that says which process is ready. Backend owns these; nothing else starts or
// stops them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

#include <glib.h>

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
  // Whether process `generation` has sent its ready line or its output has closed.
  bool settled(std::uint64_t generation);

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

class OutputReader;
// Wakes a blocked caller: its answer came, or the reads are its to take over.
using Wake = std::counting_semaphore<>;

// Reads the standard output of one process: lines are routed (answers finish their requests,
// stream lines become events, the ready line sets the flag) where the reader's context is
// dispatched, so with the app's main context an answer reaches its caller on the main loop
// without a thread hand-off. Shared, so a waiting request keeps it alive.
class Output {
 public:
  explicit Output(std::shared_ptr<OutputReader> reader) : reader_(std::move(reader)) {}
  // Whether the caller runs the context the output is read on: it must never block on the
  // backend, or nobody would read its answers.
  bool read_on_this_thread() const;
  // For a thread about to wait for the backend: when no other thread runs the reader's context
  // (it is not running yet or any more, or this thread is the one running it), reads and routes
  // the output here until `done()` or `deadline` and returns true; false at once otherwise.
  bool serve_until(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);
  // For a thread waiting for an answer: serve_until() without a deadline on the thread running the
  // context; on any other, when no other thread leads and no request without a blocked caller
  // waits, takes the context's watch of the output away (unless it is away already), reads and
  // routes the output here until `done()`, the end of the output, a stop or such a request, and
  // returns true. The answer then wakes only its own caller, rather than the context first and
  // the caller after it. False at once otherwise; when another thread leads, `wake` is released
  // when that one stops leading, so this caller can take the reads over (call unfollow() once
  // done waiting).
  // When the leader stops, the watch stays away for the next blocked caller unless a request
  // without one waits; a timer on the context gives it back once nobody has led for a few
  // milliseconds, so a stream of blocked callers costs the context nothing.
  bool lead_until(const std::function<bool()>& done, Wake* wake = nullptr);
  void unfollow(Wake* wake);
  // A request nobody blocks on was added: the context reads the output again (at once, or when
  // the leader stops).
  void watch();

 private:
  std::shared_ptr<OutputReader> reader_;
};

// One spawned backend and what serves it. Stream lines of requests without a handle of their
// own go through `app` (may be null). Its output is read on `context` when given (the thread
// running that context must never block on the backend), otherwise on a context and thread of
// its own.
class SidecarProcess {
 public:
  // Errors: "[SIDECAR] Failed to spawn: {}", "[SIDECAR] Failed to start thread: {}" (the child is
  // then killed and reaped).
  static Result<std::unique_ptr<SidecarProcess>> spawn(const ProcessCommand& command, std::uint64_t generation,
                                                       const std::atomic<std::uint64_t>* current_generation,
                                                       ReadyFlag* ready, AppHandle* app, GMainContext* context);
  ~SidecarProcess();
  SidecarProcess(const SidecarProcess&) = delete;
  SidecarProcess& operator=(const SidecarProcess&) = delete;

  std::uint64_t generation() const { return generation_; }
  // Shared, so a request still waiting after the process is stopped keeps them alive.
  std::shared_ptr<LineWriter> writer() const { return writer_; }
  std::shared_ptr<PendingRequests> pending() const { return pending_; }
  std::shared_ptr<Output> output() const { return output_; }

  // Sends the shutdown line, waits up to `grace` for the process to exit, kills it otherwise,
  // reaps it, ends the threads and fails every request still waiting with
  // "Sidecar process terminated".
  void shut_down(std::chrono::milliseconds grace);

 private:
  SidecarProcess() = default;
  void retire();

  std::uint64_t generation_ = 0;
  std::unique_ptr<ChildProcess> child_;
  std::shared_ptr<LineWriter> writer_;
  std::shared_ptr<PendingRequests> pending_;
  std::shared_ptr<Canceller> cancel_;
  std::shared_ptr<OutputReader> reader_;
  std::shared_ptr<Output> output_;
  GMainContext* own_context_ = nullptr;  // when no context was given: run on own_loop_
  GMainLoop* own_main_loop_ = nullptr;
  std::thread own_loop_, stderr_logger_, deadline_watcher_;
};

}  // namespace wisps::bridge::detail
