#include "commands/voice/audio_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bridge/fd_io.hpp"
#include "bridge/locate.hpp"

namespace wisps::commands::voice {

namespace fs = std::filesystem;

std::vector<fs::path> backend_audio_dirs() {
  const char* data = g_getenv("WISPS_DATA_DIR");
  const fs::path root = data && *data ? fs::path(data) : fs::path(g_get_user_data_dir()) / "wisps";
  return {root / "audio", bridge::get_python_project_path() / "audio"};
}

std::string quoted(const std::string& path) {
  std::string out = "\"";
  for (unsigned char c : path) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[12];
          std::snprintf(hex, sizeof hex, "\\u{%x}", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

bool inside(const fs::path& file, const fs::path& dir) {
  std::error_code ec;
  const fs::path root = fs::canonical(dir, ec);
  if (ec) return false;
  auto f = file.begin();
  for (auto d = root.begin(); d != root.end(); ++d, ++f) {
    if (f == file.end() || *f != *d) return false;
  }
  return f != file.end();
}

}  // namespace

Result<AudioFile> read_audio_file(const std::string& file_path, const fs::path& project_dir,
                                  const std::vector<fs::path>& audio_dirs, const std::string& read_error) {
  const fs::path given(file_path);
  const fs::path resolved = given.is_absolute() ? given : project_dir / given;
  struct stat st {};
  if (file_path.empty() || ::stat(resolved.c_str(), &st) != 0)
    return Error{"Audio file does not exist: " + quoted(resolved.string())};

  std::error_code ec;
  const fs::path real = fs::canonical(resolved, ec);
  bool allowed = !ec && S_ISREG(st.st_mode);
  if (allowed) {
    allowed = false;
    for (const auto& dir : audio_dirs) allowed = allowed || inside(real, dir);
  }
  if (!allowed) return Error{"Audio file is outside the audio folders: " + quoted(resolved.string())};

  // Opened by its canonical path without following a link swapped in since the check.
  const bridge::UniqueFd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return Error{read_error + std::strerror(errno)};
  AudioFile file{real, {}};
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{read_error + std::strerror(errno)};
    }
    file.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return file;
}

}  // namespace wisps::commands::voice
