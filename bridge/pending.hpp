#pragma once

// The pieces one backend process shares between the requests and its threads: the table of
// requests waiting for an answer, and the channel of request lines to its standard input with
// a record of whether each line reached the pipe.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bridge/app_handle.hpp"
#include "records/result.hpp"

namespace wisps::bridge {

// Whether a request line reached the backend. Exactly one of "the writer starts writing it" and
// "the request withdraws it" happens, so a withdrawn line is never written later.
class Delivery {
 public:
  bool begin_write() { return transition(kQueued, kWritten); }
  // True when the line had not been written and now never will be.
  bool withdraw() { return transition(kQueued, kWithdrawn) || state_.load() == kWithdrawn; }

 private:
  static constexpr int kQueued = 0, kWritten = 1, kWithdrawn = 2;
  bool transition(int from, int to) { return state_.compare_exchange_strong(from, to); }
  std::atomic<int> state_{kQueued};
};

struct OutgoingLine {
  std::string line;
  std::string id;                       // empty for the shutdown line
  std::shared_ptr<Delivery> delivery;   // null for the shutdown line
};

// Unbounded, many senders, one receiver (the writer thread).
class LineChannel {
 public:
  bool send(OutgoingLine line);  // false once closed
  // Blocks for the first line, then takes every line queued behind it; empty once closed.
  std::deque<OutgoingLine> receive_all();
  std::deque<OutgoingLine> close();       // closes; returns what was never taken

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<OutgoingLine> lines_;
  bool closed_ = false;
};

using Reply = Result<nlohmann::json>;

class PendingRequests {
 public:
  std::future<Reply> add(const std::string& id, AppHandle* app);
  // Completes and removes the entry; false when nobody waits for `id`.
  bool complete(const std::string& id, Reply reply);
  bool remove(const std::string& id);
  // The handle the waiting request gave, if it waits and gave one.
  AppHandle* handle_of(const std::string& id);
  // Completes every entry with `error`.
  void fail_all(std::string_view error);

 private:
  struct Entry {
    std::promise<Reply> reply;
    AppHandle* app;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace wisps::bridge
