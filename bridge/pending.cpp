#include "bridge/pending.hpp"

namespace wisps::bridge {

bool LineChannel::send(OutgoingLine line) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    lines_.push_back(std::move(line));
  }
  ready_.notify_one();
  return true;
}

std::deque<OutgoingLine> LineChannel::receive_all() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !lines_.empty(); });
  std::deque<OutgoingLine> taken;
  if (!closed_) taken.swap(lines_);
  return taken;
}

std::deque<OutgoingLine> LineChannel::close() {
  std::deque<OutgoingLine> left;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    left.swap(lines_);
  }
  ready_.notify_all();
  return left;
}

std::future<Reply> PendingRequests::add(const std::string& id, AppHandle* app) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[id];
  entry.app = app;
  return entry.reply.get_future();
}

bool PendingRequests::complete(const std::string& id, Reply reply) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.reply.set_value(std::move(reply));
  entries_.erase(it);
  return true;
}

bool PendingRequests::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  return entries_.erase(id) > 0;
}

AppHandle* PendingRequests::handle_of(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.app;
}

void PendingRequests::fail_all(std::string_view error) {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : entries_) entry.reply.set_value(Error{std::string(error)});
  entries_.clear();
}

}  // namespace wisps::bridge
