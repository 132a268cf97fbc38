#pragma once

// Internal to the bridge: the ready flag and the three threads that serve one backend process.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "bridge/app_handle.hpp"
#include "bridge/fd_io.hpp"
#include "bridge/pending.hpp"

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
  // Until some process is ready or the deadline passes; true when ready.
  bool wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  std::atomic<std::uint64_t> generation_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// What the threads of one process share.
struct ProcessLink {
  std::uint64_t generation;
  const std::atomic<std::uint64_t>* current_generation;
  ReadyFlag* ready;
  std::shared_ptr<LineChannel> channel;
  std::shared_ptr<PendingRequests> pending;
  std::shared_ptr<Canceller> cancel;
};

// Channel to standard input, one line at a time; ends when the channel closes, a write fails or
// the canceller fires, then fails the lines it never took.
void run_stdin_writer(ProcessLink link, UniqueFd stdin_fd);
// Standard output to pending requests, the ready flag and events; at its end every waiting
// request fails with "Sidecar process terminated".
void run_stdout_reader(ProcessLink link, UniqueFd stdout_fd, AppHandle* app);
// Standard error to the log, one shortened line each.
void run_stderr_logger(UniqueFd stderr_fd, std::shared_ptr<Canceller> cancel);

}  // namespace wisps::bridge::detail
