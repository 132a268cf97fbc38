#include "bridge/text.hpp"

#include <glib.h>

#include <cstdio>

namespace wisps::bridge {

std::string valid_utf8(std::string_view bytes) {
  const auto size = static_cast<gssize>(bytes.size());
  if (g_utf8_validate(bytes.data(), size, nullptr)) return std::string(bytes);
  g_autofree gchar* valid = g_utf8_make_valid(bytes.data(), size);
  return valid;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(limit.count()) / 1000.0);
  return buf;
}

}  // namespace wisps::bridge
