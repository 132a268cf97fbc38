#include "updates/archive_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace wisps::updates {

namespace fs = std::filesystem;

Result<bridge::UniqueFd> open_downloaded(const fs::path& path, const fs::path& updates_dir) {
  const Error refused{"only an update downloaded to " + updates_dir.string() + " is accepted"};
  // Decided from the path's text and the updates folder alone, so nothing is learnt about
  // files elsewhere.
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec || path.empty()) return refused;
  const fs::path name = absolute.filename();
  if (name.empty() || name == "." || name == "..") return refused;
  const fs::path parent = fs::weakly_canonical(absolute.parent_path(), ec);
  if (ec) return refused;
  const fs::path folder = fs::canonical(updates_dir, ec);
  if (ec || parent != folder) return refused;

  const bridge::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Error{std::strerror(errno)};
  // Not blocking, so that a FIFO is seen for what it is instead of waiting for a writer.
  bridge::UniqueFd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ELOOP) return refused;
    return Error{std::strerror(errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error{std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return refused;
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<bridge::UniqueFd> sealed_copy(int fd, std::uint64_t max_bytes) {
  bridge::UniqueFd copy(::memfd_create("wisps-update", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.valid()) return Error{std::string("cannot copy the update: ") + std::strerror(errno)};
  std::vector<char> buf(1 << 20);
  std::uint64_t total = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("cannot read the update: ") + std::strerror(errno)};
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > max_bytes) return Error{"the update is larger than " + std::to_string(max_bytes) + " bytes"};
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(copy.get(), buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return Error{std::string("cannot copy the update: ") + std::strerror(errno)};
      }
      done += w;
    }
  }
  if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
    return Error{std::string("cannot seal the copy of the update: ") + std::strerror(errno)};
  return copy;
}

}  // namespace wisps::updates
