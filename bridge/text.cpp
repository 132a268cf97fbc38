#include "bridge/text.hpp"

#include <glib.h>

namespace wisps::bridge {

std::string valid_utf8(std::string_view bytes) {
  const auto size = static_cast<gssize>(bytes.size());
  if (g_utf8_validate(bytes.data(), size, nullptr)) return std::string(bytes);
  g_autofree gchar* valid = g_utf8_make_valid(bytes.data(), size);
  return valid;
}

}  // namespace wisps::bridge
