#pragma once

// Pipe I/O for the threads that serve a child process. Every wait can be cut short by a
// Canceller, so stopping a backend never depends on its pipes closing (a grandchild may hold
// them open). Writes never raise SIGPIPE: a closed pipe is an ordinary error.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace wisps::bridge {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A one-way signal that wakes every read_some / write_all that was given it.
class Canceller {
 public:
  Canceller();
  void cancel();
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

enum class IoStatus { ok, eof, error, cancelled, timed_out };

struct IoOutcome {
  IoStatus status;
  std::size_t bytes;  // read, or written before the outcome
  int error;          // errno when status is error
};

// For a thread that only serves pipes: SIGPIPE stays blocked in it for good (a SIGPIPE left
// pending dies with the thread), which spares each write the masking.
void block_sigpipe_in_this_thread();

// Our ends of the pipes are non-blocking; waits happen in poll with the canceller.
void set_nonblocking(int fd);

IoOutcome read_some(int fd, char* buffer, std::size_t capacity, const Canceller* cancel);
// Without a deadline it waits as long as the pipe stays full; with one it ends in timed_out.
IoOutcome write_all(int fd, std::string_view data, const Canceller* cancel,
                    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
// One write without waiting; `bytes` may be 0 when the pipe is full.
IoOutcome write_some(int fd, std::string_view data);

}  // namespace wisps::bridge
