#pragma once

// A child process with piped standard streams, started through GLib. We reap it ourselves, so
// until then its process id cannot be reused and signalling it through this object is safe.
// Destroying an object whose child was never waited for kills and reaps the child.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/fd_io.hpp"

namespace wisps::bridge {

struct ProcessCommand {
  std::string program;  // a path, or a name looked up on PATH
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  std::vector<std::pair<std::string, std::string>> env;  // set on top of our own environment

  void set_env(std::string name, std::string value);
  const std::string* env_value(std::string_view name) const;
};

struct SpawnFailure {
  std::string message;      // the system's text
  std::string kind;         // short name, e.g. "NotFound"
  std::string description;  // e.g. "entity not found"
};

// How a child ended, as a wait status.
struct ExitStatus {
  int raw = 0;
  int wait_error = 0;  // errno when the child could not be waited for
  bool success() const;
  std::string describe() const;  // "1", "signal 9"
};

// A child run for one job is tied to the thread that starts it and waits for it: the system
// kills it should that thread end first (the app quits, exits at once or crashes). It gets a
// process group of its own, so that kill() also ends whatever it started. A long-lived child
// (the persistent backend) outlives the thread that starts it and ends when its input closes.
enum class ChildLife { one_job, long_lived };

class ChildProcess {
 public:
  // Pipes all three streams. Null on failure, with `failure` filled in.
  static std::unique_ptr<ChildProcess> spawn(const ProcessCommand& command, SpawnFailure* failure,
                                             ChildLife life = ChildLife::one_job);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  UniqueFd take_stdin() { return std::move(stdin_); }
  UniqueFd take_stdout() { return std::move(stdout_); }
  UniqueFd take_stderr() { return std::move(stderr_); }

  // SIGKILL to the child (and to its process group, for a one-job child), unless the child has
  // been reaped already.
  void kill();
  // Blocks until the child ends; later calls return the same status.
  ExitStatus wait();
  // Waits up to `limit`; none when the child is still running.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);

  // Writes `input` to standard input and closes it while handing standard output and standard
  // error to the callbacks as they arrive, until both reach their end. Nothing stalls on a full
  // pipe. A child that stops reading its input early (a closed pipe) is not an error; any other
  // failed write of the input returns its errno at once (0 otherwise). ETIMEDOUT once `deadline`
  // passes with an output still open (the child is left running: the caller decides).
  struct Exchange {
    std::string_view input;
    std::function<void(std::string_view)> on_stdout;
    std::function<void(std::string_view)> on_stderr;
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
  };
  int communicate(const Exchange& exchange);

 private:
  ChildProcess() = default;
  std::optional<ExitStatus> reap(bool block);

  int pid_ = -1;
  bool own_group_ = false;
  UniqueFd stdin_, stdout_, stderr_;
  std::mutex mutex_;
  std::optional<ExitStatus> status_;
};

}  // namespace wisps::bridge
