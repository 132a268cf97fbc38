// Feeds arbitrary bytes, in arbitrary chunks, through the reader of the backend's standard
// output: line splitting, UTF-8 checks, JSON parsing and the kinds of line, event names.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "bridge/line_reader.hpp"
#include "bridge/log.hpp"
#include "bridge/protocol.hpp"

namespace {

using namespace wisps::bridge;

void route(std::string_view line) {
  if (!is_valid_utf8(line)) return;  // the reader stops here
  BackendLine parsed = parse_backend_line(line);
  if (auto* stream = std::get_if<StreamLine>(&parsed)) {
    (void)is_valid_event_name(event_name_for_stream(stream->stream));
    (void)stream->data.dump();
  } else if (auto* answer = std::get_if<AnswerLine>(&parsed)) {
    if (answer->outcome.ok()) (void)answer->outcome.value().dump();
  }
  (void)shorten_for_log(line, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size and the overflow policy, the rest is the stream.
  const std::size_t chunk = (data[0] & 0x3F) + 1;
  const auto overflow = (data[0] & 0x40) ? LineReader::Overflow::truncate : LineReader::Overflow::fail;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  LineReader reader(4096, overflow);
  while (!bytes.empty()) {
    const std::size_t n = bytes.size() < chunk ? bytes.size() : chunk;
    if (!reader.feed(bytes.substr(0, n), route)) return 0;
    bytes.remove_prefix(n);
  }
  reader.finish(route);
  return 0;
}
