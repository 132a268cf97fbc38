#include "bridge/temp_path.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bridge/fd_io.hpp"

namespace wisps::bridge {
namespace fs = std::filesystem;
namespace {

std::string hex(unsigned long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", v);
  return buf;
}

std::string os_error(int err) { return std::strerror(err); }

}  // namespace

Result<fs::path> ensure_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error{"Cannot create temporary folder " + dir.string() + ": " + os_error(errno)};
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    return Error{"Cannot read temporary folder " + dir.string() + ": " + os_error(errno)};
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return Error{"Temporary folder " + dir.string() + " is not private to this user"};
  }
  return dir;
}

Result<fs::path> private_temp_dir() {
  const fs::path runtime = g_get_user_runtime_dir();
  if (!runtime.empty()) {
    auto dir = ensure_private_dir(runtime / "wisps");
    if (dir) return dir;
  }
  return ensure_private_dir(fs::path(g_get_tmp_dir()) / ("wisps-" + std::to_string(::geteuid())));
}

Result<fs::path> create_temp_file_in(const fs::path& dir, std::string_view prefix) {
  if (prefix.find('/') != std::string_view::npos || prefix.find("..") != std::string_view::npos ||
      prefix.find('\0') != std::string_view::npos) {
    return Error{"Invalid temporary file prefix"};
  }
  static std::atomic<unsigned long long> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = since_epoch.count() < 0
                           ? 0ull
                           : static_cast<unsigned long long>(
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    const std::string name = "wisps_" + std::string(prefix) + "_" + std::to_string(::getpid()) + "_" +
                             hex(nanos) + "_" + hex(counter.fetch_add(1)) + ".tmp";
    const fs::path path = dir / name;
    if (UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)).valid())
      return path;
    if (errno != EEXIST) return Error{"Cannot create temporary file: " + os_error(errno)};
  }
  return Error{"Cannot create temporary file: no free name"};
}

Result<fs::path> secure_temp_path(std::string_view prefix) {
  auto dir = private_temp_dir();
  if (!dir) return dir;
  return create_temp_file_in(dir.value(), prefix);
}

}  // namespace wisps::bridge
