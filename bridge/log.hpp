#pragma once

// Diagnostics of the bridge: one line each on standard error, tagged by the caller
// ("[SIDECAR] ...", "[BACKEND ERROR] ..."). Backend output that goes into a log line is shortened
// first: it can be long, and a backend may echo what it was given.

#include <cstddef>
#include <string>
#include <string_view>

namespace wisps::bridge {

// Writes the line and a newline with one write, so lines of different threads never interleave.
void log_line(std::string_view line);

// Text longer than `limit` bytes keeps its head and its tail (where a trace says what failed),
// joined by a note of how much was left out. Cuts never split a UTF-8 sequence.
std::string shorten_for_log(std::string_view text, std::size_t limit = 600);

}  // namespace wisps::bridge
