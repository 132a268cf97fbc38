#pragma once

// Checks that command bodies run before they hand an operation to the backend.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace wisps::bridge {

// Identifiers from the page become parts of file paths in the backend. Fails with a text that
// names `field` (never the value): empty; "..", "/" or "\"; a control character (below U+0020 or
// U+007F to U+009F; text that is not UTF-8 counts as one); more than 256 characters.
Status validate_identifier(std::string_view value, std::string_view field);

// Refuses a second call of an expensive action inside its minimum interval. Only accepted calls
// are recorded, so refused calls never extend the wait. Actions without an interval always pass.
class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit RateLimiter(Clock clock = &std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // With a target the limit holds per target of the action (the wisp, the provider).
  Status check_rate_limit(std::string_view action, std::string_view target = {});

  // The minimum interval of an action; zero when it has none.
  static std::chrono::milliseconds interval_of(std::string_view action);

 private:
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> last_accepted_;
};

}  // namespace wisps::bridge
