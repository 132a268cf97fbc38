#pragma once

// Splits a byte stream into lines at "\n". Fed with whatever a read returned, so the same code
// serves the pipe threads and can be driven with bytes directly (tests, fuzzing).
//
// A line is handed over without its "\n"; validating and trimming are the caller's business.
// At end of stream an unterminated last line is handed over too. A line longer than the limit
// either ends the stream with an error (`Overflow::fail`) or is cut to the limit, the rest of it
// up to the next "\n" being dropped (`Overflow::truncate`), so a runaway writer cannot exhaust
// memory.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace wisps::bridge {

class LineReader {
 public:
  enum class Overflow { fail, truncate };
  using Sink = std::function<void(std::string_view line)>;

  static constexpr std::size_t kDefaultMaxLine = 256u * 1024 * 1024;

  explicit LineReader(std::size_t max_line = kDefaultMaxLine, Overflow overflow = Overflow::fail)
      : max_line_(max_line), overflow_(overflow) {}

  // Hands every line completed by `bytes` to `sink`. Returns false once the reader has failed;
  // later calls do nothing.
  bool feed(std::string_view bytes, const Sink& sink);
  // End of stream: hands over the unterminated rest, if any.
  bool finish(const Sink& sink);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void append(std::string_view part);

  std::size_t max_line_;
  Overflow overflow_;
  std::string partial_;
  bool skipping_ = false;  // dropping the rest of a truncated line
  std::string error_;
};

}  // namespace wisps::bridge
