#include "bridge/text.hpp"

#include <glib.h>

namespace wisps::bridge {

std::string valid_utf8(std::string_view bytes) {
  const auto size = static_cast<gssize>(bytes.size());
  if (g_utf8_validate(bytes.data(), size, nullptr)) return std::string(bytes);
  gchar* valid = g_utf8_make_valid(bytes.data(), size);
  std::string out(valid);
  g_free(valid);
  return out;
}

}  // namespace wisps::bridge
