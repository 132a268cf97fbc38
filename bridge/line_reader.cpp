/*
 * Collects bytes in partial_ until a newline completes the line, then passes it to the sink;
 * partial_ never grows beyond the limit.
 */
#include "bridge/line_reader.hpp"

namespace wisps::bridge {

void LineReader::append(std::string_view part) {
  if (skipping_) return;
  if (partial_.size() + part.size() <= max_line_) {
    partial_.append(part);
    return;
  }
  if (overflow_ == Overflow::fail) {
    error_ = "line longer than " + std::to_string(max_line_) + " bytes";
    partial_.clear();
    return;
  }
  // Cannot underflow, as partial_ is at most max_line_ long. With a limit of 5 in truncate mode,
  // "abcdefg\nhi\n" yields "abcde" and "hi".
  partial_.append(part.substr(0, max_line_ - partial_.size()));
  skipping_ = true;
}

bool LineReader::feed(std::string_view bytes, const Sink& sink) {
  while (!failed() && !bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) {
      append(bytes);
      break;
    }
    append(bytes.substr(0, nl));
    bytes.remove_prefix(nl + 1);
    if (failed()) break;
    // The newline ends the dropped part, so the next line is collected afresh.
    skipping_ = false;
    std::string line;
    // Empties partial_ before the sink runs; the view the sink gets is valid only during the call.
    line.swap(partial_);
    sink(line);
  }
  return !failed();
}

bool LineReader::finish(const Sink& sink) {
  if (failed()) return false;
  if (!partial_.empty()) {
    std::string line;
    line.swap(partial_);
    sink(line);
  }
  skipping_ = false;
  return true;
}

}  // namespace wisps::bridge
