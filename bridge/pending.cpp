#include "bridge/pending.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace wisps::bridge {

LineWriter::LineWriter(UniqueFd fd, std::shared_ptr<Canceller> cancel, std::function<void()> on_broken)
    : fd_(std::move(fd)), cancel_(std::move(cancel)), on_broken_(std::move(on_broken)) {}

LineWriter::Sent LineWriter::write_line(std::string_view line, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_, deadline);
  if (!lock.owns_lock()) return {IoStatus::timed_out, 0};
  if (!fd_.valid()) return broken(0);

  auto fail = [&](IoOutcome got) {
    if (got.status == IoStatus::error) {
      fd_.reset();
      rest_.clear();
      if (on_broken_) on_broken_();
    }
  };
  if (!rest_.empty()) {
    IoOutcome got = write_all(fd_.get(), rest_, cancel_.get(), deadline);
    rest_.erase(0, got.bytes);
    if (got.status != IoStatus::ok) {
      fail(got);
      return got.status == IoStatus::error ? broken(0) : Sent{got.status, 0};
    }
  }
  IoOutcome got = write_all(fd_.get(), line, cancel_.get(), deadline);
  if (got.status != IoStatus::ok) {
    if (got.bytes > 0 && got.status != IoStatus::error) rest_.assign(line.substr(got.bytes));
    fail(got);
    if (got.status == IoStatus::error) return broken(got.bytes);
  }
  return {got.status, got.bytes};
}

LineWriter::Sent LineWriter::try_write_line(std::string_view line) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || (fd_.valid() && !rest_.empty())) return {IoStatus::timed_out, 0};
  if (!fd_.valid()) return broken(0);
  const IoOutcome got = write_some(fd_.get(), line);
  if (got.status != IoStatus::ok) {
    fd_.reset();
    if (on_broken_) on_broken_();
    return broken(0);
  }
  if (got.bytes == line.size()) return {IoStatus::ok, got.bytes};
  rest_.assign(line.substr(got.bytes));
  return {IoStatus::timed_out, got.bytes};
}

void LineWriter::close() {
  std::lock_guard lock(mutex_);
  fd_.reset();
  rest_.clear();
}

PendingRequests::PendingRequests() : unwaited_added_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

bool PendingRequests::add(const std::string& id, AppHandle* app, Completion done, Clock::time_point deadline,
                          bool waited, bool repeatable) {
  bool sooner = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    entries_[id] = PendingRequest{std::move(done), app, deadline, waited, repeatable};
    if (!waited && listening_ && !nudged_) {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(unwaited_added_.get(), &one, sizeof one);
      nudged_ = true;
    }
    if (deadline < watching_until_) {
      watching_until_ = deadline;
      sooner = true;
    }
  }
  if (sooner) wake_watcher_.notify_one();
  return true;
}

bool PendingRequests::complete(const std::string& id, Reply reply) {
  Completion done;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    done = std::move(it->second.done);
    entries_.erase(it);
  }
  left_.notify_all();
  if (done) done(std::move(reply));
  return true;
}

bool PendingRequests::remove(const std::string& id) {
  bool removed;
  {
    std::lock_guard lock(mutex_);
    removed = entries_.erase(id) > 0;
  }
  if (removed) left_.notify_all();
  return removed;
}

AppHandle* PendingRequests::handle_of(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.app;
}

bool PendingRequests::any_unwaited() {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return !e.second.waited; });
}

bool PendingRequests::any_unrepeatable_locked() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return !e.second.repeatable; });
}

bool PendingRequests::any_unrepeatable() {
  std::lock_guard lock(mutex_);
  return any_unrepeatable_locked();
}

void PendingRequests::wait_for_unrepeatable() {
  std::unique_lock lock(mutex_);
  left_.wait(lock, [this] { return !any_unrepeatable_locked(); });
}

void PendingRequests::close_for_restart() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

void PendingRequests::listen_for_unwaited(bool on) {
  std::lock_guard lock(mutex_);
  if (nudged_) {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(unwaited_added_.get(), &count, sizeof count);  // empties it
    nudged_ = false;
  }
  listening_ = on;
}

void PendingRequests::fail_all(std::string_view error) {
  std::unordered_map<std::string, PendingRequest> failed;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    failed.swap(entries_);
  }
  left_.notify_all();
  for (auto& [id, entry] : failed) {
    if (entry.done) entry.done(Error{std::string(error)});
  }
}

void PendingRequests::watch_deadlines() {
  std::unique_lock lock(mutex_);
  while (!stop_watching_) {
    const auto now = Clock::now();
    std::vector<Completion> expired;
    Clock::time_point next = Clock::time_point::max();
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.deadline <= now) {
        expired.push_back(std::move(it->second.done));
        it = entries_.erase(it);
      } else {
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
    if (!expired.empty()) {
      lock.unlock();
      left_.notify_all();
      for (auto& done : expired) {
        if (done) done(Error{std::string(kDeadlinePassed)});
      }
      lock.lock();
      continue;
    }
    watching_until_ = next;
    if (next == Clock::time_point::max()) {
      wake_watcher_.wait(lock);
    } else {
      wake_watcher_.wait_until(lock, next);
    }
  }
}

void PendingRequests::stop_watching() {
  {
    std::lock_guard lock(mutex_);
    stop_watching_ = true;
  }
  wake_watcher_.notify_all();
}

}  // namespace wisps::bridge
