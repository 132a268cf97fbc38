/*
 * Rejects malformed identifiers and calls that come too soon after the last accepted one. The
 * identifier check keeps no state and stops at the first broken rule. The rate check takes the
 * action's interval from a fixed table, then compares the current time with a mutex-guarded map of
 * the last accepted call per action and target.
 */
#include "bridge/guards.hpp"

#include <glib.h>

#include <array>
#include <utility>

namespace wisps::bridge {
namespace {

std::string with_field(std::string_view field, std::string_view rest) {
  return std::string(field) + std::string(rest);
}

bool is_control(gunichar c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

Status validate_identifier(std::string_view value, std::string_view field) {
  if (value.empty()) return Error{with_field(field, " cannot be empty")};
  // Two dots are refused wherever they stand, so "a..b" fails while "a.b" passes.
  if (value.find("..") != std::string_view::npos || value.find('/') != std::string_view::npos ||
      value.find('\\') != std::string_view::npos) {
    return Error{with_field(field, " contains invalid characters (path traversal attempt)")};
  }
  std::size_t characters = 0;
  const char* p = value.data();
  const char* end = value.data() + value.size();
  while (p < end) {
    // GLib returns -1 for invalid bytes and -2 for a sequence cut short by the end. Both are
    // refused below, so g_utf8_next_char only ever steps over a complete character.
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || is_control(c)) {
      return Error{with_field(field, " contains invalid control characters")};
    }
    p = g_utf8_next_char(p);
    ++characters;
  }
  // Counts code points, not bytes: 256 two-byte letters take 512 bytes and still pass.
  if (characters > 256) return Error{with_field(field, " is too long (max 256 characters)")};
  return success();
}

std::chrono::milliseconds RateLimiter::interval_of(std::string_view action) {
  using std::chrono::milliseconds;
  static constexpr std::array<std::pair<std::string_view, int>, 7> kIntervals{{
      {"create_wisp", 5000},
      {"mint_wisp", 5000},
      {"anchor_session", 2000},
      {"save_api_key", 1000},
      {"analyze_image", 1000},
      {"send_message", 500},
      {"generate_speech", 100},
  }};
  for (const auto& [name, ms] : kIntervals) {
    if (name == action) return milliseconds(ms);
  }
  return milliseconds(0);
}

Status RateLimiter::check_rate_limit(std::string_view action, std::string_view target) {
  using namespace std::chrono;
  const milliseconds interval = interval_of(action);
  if (interval.count() == 0) return success();

  // Calls on different targets (two wisps, two providers) do not hold each other up.
  std::string key(action);
  // The separator keeps action and target apart, so that "ab" with "c" and "a" with "bc" give
  // different keys.
  if (!target.empty()) key.append(1, '\x1f').append(target);

  // Held over both the test and the update, so two simultaneous calls with one key cannot both be
  // accepted.
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  auto it = last_accepted_.find(key);
  if (it != last_accepted_.end()) {
    // With mint_wisp accepted at 0 ms, a call at 1200 ms is told to wait 3800 ms and leaves the
    // stored time alone; a call at 5000 ms passes. A clock that reads earlier than the stored time
    // counts as no time elapsed.
    const auto elapsed = now > it->second ? duration_cast<milliseconds>(now - it->second) : milliseconds(0);
    if (elapsed < interval) {
      return Error{"Please wait " + std::to_string((interval - elapsed).count()) +
                   " ms before retrying this action"};
    }
    it->second = now;
  } else {
    last_accepted_.emplace(std::move(key), now);
  }
  return success();
}

}  // namespace wisps::bridge
