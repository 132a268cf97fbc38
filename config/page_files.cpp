/*
 * Copies a file named by the page into a private folder and returns the path of the copy. The path
 * is walked and checked first, the content is read in full from that same walk, and only then is a
 * temporary file created, so a refused or failed read leaves nothing behind.
 */
#include "config/page_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/fd_io.hpp"
#include "bridge/temp_path.hpp"
#include "config/scoped_files.hpp"

namespace wisps::config {

namespace {

// The "/" after the prefix is required: /tmp/ab is not inside /tmp/a, and neither is /tmp/a
// itself. An empty folder contains nothing.
bool inside(const std::string& path, const std::filesystem::path& dir) {
  const std::string d = dir.string();
  return !d.empty() && path.size() > d.size() && path.compare(0, d.size(), d) == 0 && path[d.size()] == '/';
}

}  // namespace

Result<std::filesystem::path> copy_page_file_into(const PathScope& scope, const std::string& path,
                                                  const std::filesystem::path& private_dir, std::size_t cap) {
  // The private folder is the app's own: a file there is taken as itself (a link in its place
  // was put there by someone else and is refused); anywhere else the page's scope decides.
  auto walked = ScopedPath::walk(path, false);
  // The folder is resolved because real() is compared with it. If it cannot be resolved it becomes
  // empty, and the scope decides.
  if (!(walked.exists() && inside(walked.real(), resolve_path(private_dir.string())))) {
    walked = ScopedPath::walk(path);
    if (!walked.admitted_by(scope, path)) return Error{"forbidden path: " + path};
  }
  std::string bytes;
  if (const int err = read_regular(walked, bytes, cap))
    return Error{"failed to read " + path + ": " + (err == EFBIG ? "larger than the limit" : failure_text(err))};

  auto copy = bridge::create_temp_file_in(private_dir, "page_file");
  if (!copy) return Error{copy.error()};
  // Without O_CREAT a vanished temporary file is an error rather than a new file, and O_NOFOLLOW
  // refuses a link put in its place.
  bridge::UniqueFd fd(::open(copy.value().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  // On failure the partial copy is deleted; on success its removal is up to the caller.
  if (const int err = fd.valid() ? write_and_close(std::move(fd), bytes) : errno) {
    ::unlink(copy.value().c_str());
    return Error{"Cannot copy the file into the private temporary folder: " + std::string(std::strerror(err))};
  }
  return copy;
}

Result<std::filesystem::path> copy_page_file_to_private_temp(const PathScope& scope, const std::string& path,
                                                             std::size_t cap) {
  auto dir = bridge::private_temp_dir();
  if (!dir) return Error{dir.error()};
  return copy_page_file_into(scope, path, dir.value(), cap);
}

}  // namespace wisps::config
