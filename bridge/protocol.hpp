#pragma once

// The persistent backend's line protocol: what we write to its standard input and how each line
// of its standard output is read. Pure functions, so the reader thread, the tests and the fuzzer
// share them.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/result.hpp"

namespace wisps::bridge {

using Secrets = std::map<std::string, std::string>;

// Errors the backend reported itself carry this mark inside the bridge; they are never retried.
inline constexpr std::string_view kBackendErrorMark = "[DOZ] ";
inline constexpr std::string_view kShutdownLine = R"({"id":"shutdown","command":"shutdown"})";

inline constexpr std::string_view kMissingResult = "Missing result/error";
inline constexpr std::string_view kProcessTerminated = "Sidecar process terminated";

// "req_" and the counter value.
std::string request_id(std::uint64_t counter);

// One compact JSON object with its keys in ascending order: args, command, id, secrets. Fails
// only on text that is not valid UTF-8 (JSON cannot carry it).
Result<std::string> make_request_line(std::string_view id, std::string_view command,
                                      const std::vector<std::string>& args, const Secrets& secrets);

struct SkipLine {};  // nothing but white space
struct ReadyLine {};
struct StreamLine {
  std::string id;
  std::string stream;  // the backend's name, before mapping
  nlohmann::json data;
};
struct AnswerLine {
  std::string id;
  Result<nlohmann::json> outcome;
};
// A line that is dropped; `log` is the diagnostic to write, empty when it is dropped silently.
struct DroppedLine {
  std::string log;
};
using BackendLine = std::variant<SkipLine, ReadyLine, StreamLine, AnswerLine, DroppedLine>;

// Reads one line of the backend's standard output (without its "\n"). The caller has checked
// that it is valid UTF-8.
BackendLine parse_backend_line(std::string_view line);

bool is_valid_utf8(std::string_view text);

// One JSON value (white space around it allowed). Values nested deeper than 512 levels are
// refused: every later walk over a value recurses once per level.
Result<nlohmann::json> parse_json_text(std::string_view text);

// "chain_state_event" and "tool_call" have their own event names; every other name is kept.
std::string event_name_for_stream(std::string_view stream);

// What the page bridge accepts as an event name: not empty; only letters and digits of any
// script, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

}  // namespace wisps::bridge
