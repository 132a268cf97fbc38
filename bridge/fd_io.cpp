#include "bridge/fd_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace wisps::bridge {
namespace {

// Blocks SIGPIPE in this thread while writing; a SIGPIPE that a write raised is then taken off
// the pending set so it never reaches the process once the old mask comes back. Writes run on
// the requesting threads, so this costs two calls per write, and a third only after a broken pipe.
thread_local bool sigpipe_blocked_for_good = false;

class SigpipeBlock {
 public:
  SigpipeBlock() {
    if (sigpipe_blocked_for_good) return;
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    // Already blocked by the caller: whatever is pending stays theirs, and the mask is theirs too.
    active_ = sigismember(&old_, SIGPIPE) != 1;
  }
  // A write of ours failed with EPIPE and raised the signal.
  void raised() { raised_ = true; }
  ~SigpipeBlock() {
    if (!active_) return;
    // While SIGPIPE was unblocked none could be pending here, so any now pending is ours.
    if (raised_) {
      const timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool active_ = false;
  bool raised_ = false;
};

enum class Wait { ready, cancelled, timed_out };

// Waits until `fd` is ready for `events`, the canceller fires or the deadline passes.
Wait wait_for(int fd, short events, const Canceller* cancel,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
  pollfd fds[2] = {{fd, events, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
  for (;;) {
    int timeout = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Wait::timed_out;
      timeout = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
    }
    int n = ::poll(fds, cancel ? 2 : 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::ready;  // let the read or write report the problem
    if (cancel && (fds[1].revents & POLLIN)) return Wait::cancelled;
    if (n == 0) continue;  // the deadline is checked again above
    return Wait::ready;
  }
}

}  // namespace

void block_sigpipe_in_this_thread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  sigpipe_blocked_for_good = true;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Canceller::Canceller() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Canceller::cancel() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

IoOutcome read_some(int fd, char* buffer, std::size_t capacity, const Canceller* cancel) {
  for (;;) {
    if (wait_for(fd, POLLIN, cancel) == Wait::cancelled) return {IoStatus::cancelled, 0, 0};
    ssize_t n = ::read(fd, buffer, capacity);
    if (n > 0) return {IoStatus::ok, static_cast<std::size_t>(n), 0};
    if (n == 0) return {IoStatus::eof, 0, 0};
    if (errno == EINTR || errno == EAGAIN) continue;
    return {IoStatus::error, 0, errno};
  }
}

IoOutcome write_all(int fd, std::string_view data, const Canceller* cancel,
                    std::optional<std::chrono::steady_clock::time_point> deadline) {
  SigpipeBlock block;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      switch (wait_for(fd, POLLOUT, cancel, deadline)) {
        case Wait::ready: continue;
        case Wait::cancelled: return {IoStatus::cancelled, done, 0};
        case Wait::timed_out: return {IoStatus::timed_out, done, 0};
      }
    }
    const int err = n < 0 ? errno : EIO;
    if (err == EPIPE) block.raised();
    return {IoStatus::error, done, err};
  }
  return {IoStatus::ok, done, 0};
}

IoOutcome write_some(int fd, std::string_view data) {
  SigpipeBlock block;
  for (;;) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n >= 0) return {IoStatus::ok, static_cast<std::size_t>(n), 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return {IoStatus::ok, 0, 0};
    const int err = errno;
    if (err == EPIPE) block.raised();
    return {IoStatus::error, 0, err};
  }
}

}  // namespace wisps::bridge
