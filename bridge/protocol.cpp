/*
 * Builds the request lines for the backend and sorts each line it prints into one of the
 * BackendLine alternatives. A printed line goes through trim(), then parse_json_text(), which
 * scans the nesting depth before it parses, and is then classified by the keys it holds. Bad JSON
 * comes back as an error or a DroppedLine, not as an exception.
 */
#include "bridge/protocol.hpp"

#include <glib.h>

#include "bridge/log.hpp"

namespace wisps::bridge {
namespace {

using nlohmann::json;

// Unicode White_Space, which is what the backend may pad a line with.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Strips white space one code point at a time from both ends. GLib reports an invalid or cut
// sequence as -1 or -2; trimming stops there and leaves those bytes in the text.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    const char* p = s.data();
    gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(s.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c)) break;
    s.remove_prefix(static_cast<std::size_t>(g_utf8_next_char(p) - p));
  }
  while (!s.empty()) {
    const char* end = s.data() + s.size();
    const char* prev = g_utf8_find_prev_char(s.data(), end);
    if (prev == nullptr) break;
    gunichar c = g_utf8_get_char_validated(prev, end - prev);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c)) break;
    s.remove_suffix(static_cast<std::size_t>(end - prev));
  }
  return s;
}

// Values nested deeper than this are refused before parsing: every later walk over a value
// (writing it for the page, reading it into a record) recurses once per level.
constexpr int kMaxDepth = 512;

// Counts open brackets without parsing. Brackets inside strings do not count, and the escape flag
// keeps \" from ending a string: {"a":"\"["} reaches depth 1. Depth 512 passes and the 513th open
// bracket is refused; mismatched brackets are left to the parser.
bool nested_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<nlohmann::json> parse_json_text(std::string_view text) {
  if (nested_too_deep(text)) return Error{"values nested deeper than " + std::to_string(kMaxDepth) + " levels"};
  try {
    return json::parse(text);
  } catch (const json::exception& e) {  // parse errors, and numbers out of range ("1e999")
    return Error{e.what()};
  }
}

std::string request_id(std::uint64_t counter) { return "req_" + std::to_string(counter); }

Result<std::string> make_request_line(std::string_view id, std::string_view command,
                                      const std::vector<std::string>& args, const Secrets& secrets) {
  json line = json::object();
  // json objects sort their keys, so the order of these assignments does not matter. dump()
  // escapes control characters, so a newline inside an argument cannot split the line; the final
  // "\n" is not added here.
  line["args"] = args;
  line["command"] = command;
  line["id"] = id;
  line["secrets"] = json(secrets);
  try {
    return line.dump();
  } catch (const json::type_error&) {
    return Error{"Request for '" + std::string(command) + "' holds text that is not valid UTF-8"};
  }
}

bool is_valid_utf8(std::string_view text) {
  // Also false for text that holds a NUL byte, which GLib's length-based check rejects.
  return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

BackendLine parse_backend_line(std::string_view raw) {
  std::string_view text = trim(raw);
  if (text.empty()) return SkipLine{};

  auto parsed = parse_json_text(text);
  if (!parsed) return DroppedLine{"[SIDECAR] Parse error: " + parsed.error() + " - " + shorten_for_log(raw)};
  json value = std::move(parsed.value());

  if (value.is_object()) {
    // Only a true boolean counts as ready; {"ready":false} goes on to the id check below.
    auto ready = value.find("ready");
    if (ready != value.end() && ready->is_boolean() && ready->get<bool>()) return ReadyLine{};
  }
  // Points into `value`, so `value` must stay in place while it is used. The returns below copy
  // the id and move out only a sibling member.
  const json* id = nullptr;
  if (value.is_object()) {
    auto it = value.find("id");
    if (it != value.end() && it->is_string()) id = &*it;
  }
  if (id == nullptr) return DroppedLine{"[SIDECAR] Response missing id"};

  // Tested before error and result: a line with a string "stream" never answers its request, even
  // without "data".
  auto stream = value.find("stream");
  if (stream != value.end() && stream->is_string()) {
    auto data = value.find("data");
    if (data == value.end()) return DroppedLine{};
    return StreamLine{id->get<std::string>(), stream->get<std::string>(), std::move(*data)};
  }

  // The key's presence decides, so an error wins over a result in the same line, and one that is
  // not a string gets the fixed text.
  auto error = value.find("error");
  if (error != value.end()) {
    std::string text_of_error = error->is_string() ? error->get<std::string>() : "Unknown sidecar error";
    return AnswerLine{id->get<std::string>(), Error{std::string(kBackendErrorMark) + text_of_error}};
  }
  auto result = value.find("result");
  if (result != value.end()) return AnswerLine{id->get<std::string>(), std::move(*result)};
  return AnswerLine{id->get<std::string>(), Error{std::string(kMissingResult)}};
}

std::string event_name_for_stream(std::string_view stream) {
  if (stream == "chain_state_event") return "chain-state-event";
  if (stream == "tool_call") return "tool-call-event";
  return std::string(stream);
}

bool is_valid_event_name(std::string_view name) {
  // The loop steps with GLib calls that need valid UTF-8, so the check has to come first.
  // "tool-call-event" passes; "a.b" fails at the dot.
  if (name.empty() || !is_valid_utf8(name)) return false;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (g_unichar_isalpha(c)) continue;
    GUnicodeType type = g_unichar_type(c);
    if (type != G_UNICODE_DECIMAL_NUMBER && type != G_UNICODE_LETTER_NUMBER &&
        type != G_UNICODE_OTHER_NUMBER) {
      return false;
    }
  }
  return true;
}

}  // namespace wisps::bridge
