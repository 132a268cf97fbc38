#pragma once

// The pieces one backend process shares between the requests and what serves it: the table of
// requests waiting for an answer, and the writer that puts request lines on its standard input
// from the calling thread itself.
//
// A request costs one hand-over at most: its caller writes the line, and whoever reads the
// output (the main loop in the app, or a blocked caller reading for itself while no request
// without one waits, the reads passing from one blocked caller to the next) finishes the request
// as the answer line arrives, running its completion, which for a blocking caller only wakes it.
// A request sent on the main loop is finished there without any, as is a blocked caller's that it
// read itself. No lock is held while another is taken.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bridge/app_handle.hpp"
#include "bridge/fd_io.hpp"
#include "records/result.hpp"

namespace wisps::bridge {

// Request lines to the backend's standard input, written by whoever sends them, one at a time.
// A line is never interleaved with another: a writer that reaches its deadline in the middle of
// its line leaves the rest for the next writer to finish first, so the stream stays whole.
class LineWriter {
 public:
  // `on_broken` runs once, on the writer's thread, when a write fails for good.
  LineWriter(UniqueFd fd, std::shared_ptr<Canceller> cancel, std::function<void()> on_broken);

  struct Sent {
    IoStatus status;    // ok; timed_out; cancelled (the process is stopping); error (pipe broken)
    std::size_t bytes;  // of this line that reached the pipe
  };
  // `line` ends with its "\n". Waits for the pipe (and for another writer) until `deadline`.
  Sent write_line(std::string_view line, std::chrono::steady_clock::time_point deadline);
  // write_line() as if its deadline had come already, and without waiting for another writer:
  // timed_out when the pipe (or another writer) does not take the whole line at once. Then
  // either nothing of it was written, or its start was (`bytes`) and the rest is left, as for a
  // line cut at its deadline, to be finished before any other line: write_line("") does that.
  Sent try_write_line(std::string_view line);
  // Writes nothing more and closes our end of the pipe.
  void close();
  // The process is being stopped: a write its ending breaks from now on reports cancelled, as
  // every other request the stop ends does, rather than a broken pipe.
  void mark_stopping() { stopping_.store(true); }

 private:
  Sent broken(std::size_t bytes) const { return {stopping_.load() ? IoStatus::cancelled : IoStatus::error, bytes}; }

  std::timed_mutex mutex_;
  UniqueFd fd_;       // invalid once broken or closed
  std::string rest_;  // the unwritten end of a line whose writer reached its deadline
  std::shared_ptr<Canceller> cancel_;
  std::function<void()> on_broken_;
  std::atomic<bool> stopping_{false};
};

using Reply = Result<nlohmann::json>;
// Finishes a request; runs where the output is read (or on the deadline watcher, or the thread
// that stops the process), with no lock of the table held.
using Completion = std::function<void(Reply)>;

// What a completion gets when its deadline passed before the answer; the sender words it.
inline constexpr std::string_view kDeadlinePassed = "deadline passed";

class PendingRequests {
 public:
  using Clock = std::chrono::steady_clock;

  PendingRequests();

  // False once the process has ended (fail_all ran), nothing answering any more, or once a restart
  // has closed the table (close_for_restart()). An entry not
  // answered by `deadline` is finished with kDeadlinePassed by watch_deadlines().
  // `waited`: a thread blocks until it is finished (otherwise its completion carries the answer on).
  // `repeatable`: running it twice is harmless; a restart waits for the others (see
  // wait_for_unrepeatable()).
  bool add(const std::string& id, AppHandle* app, Completion done, Clock::time_point deadline, bool waited = false,
           bool repeatable = true);
  // Removes the entry and runs its completion; false when nobody waits for `id`.
  bool complete(const std::string& id, Reply reply);
  // Removes the entry without running it; false when it is gone (answered, or being answered).
  bool remove(const std::string& id);
  // The handle the waiting request gave, if it waits and gave one.
  AppHandle* handle_of(const std::string& id);
  // Whether any entry has no thread blocked on it.
  bool any_unwaited();
  // Whether any entry is not harmless to repeat, and a wait until none is left: each leaves with
  // its answer, its own deadline or the end of the process, so the wait is bounded by the
  // latest of their deadlines.
  bool any_unrepeatable();
  void wait_for_unrepeatable();
  // The process is to be restarted: no request is added any more, so the wait above ends.
  void close_for_restart();
  // While a thread listens, an entry added that nobody blocks on makes this readable. The
  // listener starts listening and then checks any_unwaited(): no such entry goes unseen.
  int unwaited_added_fd() const { return unwaited_added_.get(); }
  void listen_for_unwaited(bool on);
  // Completes every entry with `error` and takes no more.
  void fail_all(std::string_view error);

  // The watcher's loop, on a thread of its own until stop_watching(). It sleeps until the
  // earliest deadline and is woken only by an entry due before that, which with the usual equal
  // time-outs is rare: sending a request costs it nothing.
  void watch_deadlines();
  void stop_watching();

 private:
  // One request waiting for its answer.
  struct PendingRequest {
    Completion done;
    AppHandle* app;
    Clock::time_point deadline;
    bool waited;
    bool repeatable;
  };
  bool any_unrepeatable_locked() const;

  std::mutex mutex_;
  std::condition_variable wake_watcher_;
  std::condition_variable left_;  // an entry left the table
  std::unordered_map<std::string, PendingRequest> entries_;
  UniqueFd unwaited_added_;  // an eventfd
  bool listening_ = false;  // under mutex_
  bool nudged_ = false;     // under mutex_: the eventfd is readable
  Clock::time_point watching_until_ = Clock::time_point::max();
  bool closed_ = false;             // under mutex_: the process ended or a restart is coming
  bool stop_watching_ = false;
};

}  // namespace wisps::bridge
