#include "updates/paths.hpp"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace wisps::updates {

Result<fs::path> executable_dir_or_error(const UpdateSettings& settings) {
  if (settings.exe_dir) return *settings.exe_dir;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"Failed to get exe path: " + ec.message()};
  if (!exe.has_parent_path()) return Error{"Failed to get exe directory"};
  return exe.parent_path();
}

std::optional<fs::path> executable_dir(const UpdateSettings& settings) {
  auto dir = executable_dir_or_error(settings);
  if (!dir) return std::nullopt;
  return *dir;
}

namespace {
// A variable that is set and valid UTF-8.
std::optional<std::string> usable_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !g_utf8_validate(v, -1, nullptr)) return std::nullopt;
  return std::string(v);
}
}  // namespace

fs::path updates_dir_path() {
  std::string home = ".";
  if (auto h = usable_env("HOME")) home = *h;
  else if (auto p = usable_env("USERPROFILE")) home = *p;
  return fs::path(home) / "Library" / "Application Support" / "Wisps" / "updates";
}

Result<fs::path> get_updates_dir() {
  const fs::path dir = updates_dir_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{"Failed to create updates directory: " + ec.message()};
  return dir;
}

std::string get_backend_version(const std::optional<fs::path>& dir) {
  if (!dir) return "0.0.0";
  std::ifstream in(*dir / kBackendDir / "VERSION", std::ios::binary);
  if (!in) return "0.0.0";
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return "0.0.0";
  std::string s = text.str();
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return "0.0.0";
  // Unicode white space at both ends, as the version file may end with a line end or more.
  auto is_space = [](const char* p) { return g_unichar_isspace(g_utf8_get_char(p)); };
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  while (begin < end && is_space(begin)) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* prev = g_utf8_find_prev_char(begin, end);
    if (!prev || !is_space(prev)) break;
    end = prev;
  }
  return std::string(begin, end);
}

bool is_heavy_bundle(const std::optional<fs::path>& dir) {
  if (!dir) return false;
  std::error_code ec;
  return fs::exists(*dir / kBackendDir / kBackendExe, ec);
}

}  // namespace wisps::updates
