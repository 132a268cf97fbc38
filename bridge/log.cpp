#include "bridge/log.hpp"

#include <unistd.h>

#include <cerrno>

namespace wisps::bridge {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void log_line(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  out.append(line);
  out.push_back('\n');
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string shorten_for_log(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t head = limit / 2;
  while (head > 0 && is_continuation(text[head])) --head;
  std::size_t tail = text.size() - (limit - limit / 2);
  while (tail < text.size() && is_continuation(text[tail])) ++tail;
  std::string out(text.substr(0, head));
  out += " [... ";
  out += std::to_string(tail - head);
  out += " bytes left out ...] ";
  out.append(text.substr(tail));
  return out;
}

}  // namespace wisps::bridge
