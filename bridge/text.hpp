#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace wisps::bridge {
// The text with every invalid UTF-8 sequence replaced by U+FFFD: output of other programs and
// file contents may be anything, and what we hand on travels as JSON text.
std::string valid_utf8(std::string_view bytes);
// A time limit in seconds as messages give it: "60", "0.05".
std::string seconds_text(std::chrono::milliseconds limit);
}  // namespace wisps::bridge
