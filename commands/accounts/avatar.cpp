#include "commands/accounts/avatar.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "bridge/fd_io.hpp"
#include "bridge/temp_path.hpp"
#include "bridge/text.hpp"
#include "config/scoped_files.hpp"
#include "records/base64.hpp"

namespace wisps::commands::accounts {

namespace {

long long epoch_millis() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

Result<std::filesystem::path> cropped_avatar_dir() {
  auto base = bridge::private_temp_dir();
  if (!base) return Error{base.error()};
  return bridge::ensure_private_dir(base.value() / "wisps_avatars");
}

Result<std::string> save_cropped_avatar(const std::string& base64_data) {
  auto bytes = records::decode_base64(base64_data);
  if (!bytes) return Error{"Invalid base64: " + bytes.error()};

  auto dir = cropped_avatar_dir();
  if (!dir) return Error{"Failed to create temp dir: " + dir.error()};

  const std::string stem = "cropped_" + std::to_string(epoch_millis());
  std::filesystem::path path;
  bridge::UniqueFd fd;
  for (int n = 0; !fd.valid() && n < 1000; ++n) {
    path = dir.value() / (n == 0 ? stem + ".png" : stem + "_" + std::to_string(n) + ".png");
    fd = bridge::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid() && errno != EEXIST) return Error{"Failed to create temp file: " + std::string(std::strerror(errno))};
  }
  if (!fd.valid()) return Error{"Failed to create temp file: " + std::string(std::strerror(EEXIST))};

  if (const int err = config::write_and_close(std::move(fd), bytes.value())) {
    ::unlink(path.c_str());  // no half-written picture for the backend to pick up
    return Error{"Failed to write temp file: " + std::string(std::strerror(err))};
  }
  return bridge::valid_utf8(path.native());
}

}  // namespace wisps::commands::accounts
