/*
 * Picks one short sentence for a failed run by the first keyword rule its text matches.
 * sanitize_backend_error() logs the text, passes it through valid_utf8() and hands it to
 * classify(), which searches a lower-cased copy but quotes from the original, so quoted lines keep
 * their case. The generic sentence, built from the context, covers text no rule matches and quoted
 * lines that are blank.
 */
#include "bridge/sanitize.hpp"

#include "bridge/text.hpp"

#include <glib.h>

#include <initializer_list>
#include <memory>

#include "bridge/log.hpp"

namespace wisps::bridge {
namespace {

using GString_ = std::unique_ptr<gchar, decltype(&g_free)>;

std::string lower_case(const std::string& valid) {
  GString_ lower(g_utf8_strdown(valid.c_str(), static_cast<gssize>(valid.size())), &g_free);
  return lower.get();
}

std::string_view first_line(std::string_view raw) {
  // A "\r" is dropped only as part of "\r\n": "a\r\nb" gives "a", while "a\r" without a newline
  // keeps it.
  std::string_view line = raw.substr(0, raw.find('\n'));
  if (raw.find('\n') != std::string_view::npos && !line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

bool has_any(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string::npos) return true;
  }
  return false;
}

std::string generic(std::string_view context) {
  return std::string(context) + " failed. Please try again or check the logs for details.";
}

std::string classify(const std::string& raw, std::string_view context) {
  // The order of the rules is part of the result, as one text can match several: "invalid
  // password" must come before "invalid", and "api connection" before "connection". "API
  // connection timed out" is therefore reported as a time-out.
  const std::string text = lower_case(raw);
  if (has_any(text, {"invalid password", "authentication failed", "wrong password"})) {
    return "Invalid password";
  }
  if (has_any(text, {"not found"})) {
    if (has_any(text, {"wisp"})) return "Wisp not found";
    if (has_any(text, {"user"})) return "User not found";
    if (has_any(text, {"file", "path"})) return "File not found";
    return std::string(context) + " not found";
  }
  if (has_any(text, {"timeout", "timed out"})) return "Operation timed out. Please try again.";
  if (has_any(text, {"api request failed", "api error", "api connection"}) ||
      (has_any(text, {"api"}) && has_any(text, {"unreachable"}))) {
    return "API request failed. Please check your connection and try again.";
  }
  if (has_any(text, {"connection", "network"})) return "Network error. Please check your connection.";
  if (has_any(text, {"rate limit", "too many requests"})) {
    return "Rate limited by API. Please wait a moment and try again.";
  }
  if (has_any(text, {"permission", "access denied"})) return "Permission denied";
  if (has_any(text, {"invalid", "validation"})) {
    std::string_view line = first_line(raw);
    // Counts bytes, not characters: a line of 199 bytes is quoted and one of 200 gets the fixed
    // text.
    if (line.size() < 200) return std::string(line);
    return "Invalid input. Please check your data and try again.";
  }
  if (has_any(text, {"insufficient", "balance"})) return "Insufficient funds for this operation";
  if (has_any(text, {"already minted", "already registered"})) return std::string(first_line(raw));
  return generic(context);
}

}  // namespace

std::string sanitize_backend_error(std::string_view raw, std::string_view context) {
  log_line("[BACKEND ERROR] " + std::string(context) + ": " + shorten_for_log(raw));
  std::string message = classify(valid_utf8(raw), context);
  // A first line that is empty (or only white space) would reach the user as a blank error.
  if (message.find_first_not_of(" \t\r") == std::string::npos) return generic(context);
  return message;
}

}  // namespace wisps::bridge
