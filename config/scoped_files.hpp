#pragma once
// File work on paths a page names, under a PathScope, without a gap between the check and the
// use. A path is walked from "/" one component at a time, each opened relative to the folder
// handle before it with O_NOFOLLOW; a symbolic link met on the way is read and its target walked
// the same way (at most 40 of them). The scope is checked on the path the walk itself found, and
// every operation then acts through the handles it holds, never by name from "/" again: swapping
// a folder for a link after the check changes nothing, and a dangling last link is judged by
// the file it would create.
//
// Failures are errno values, plus kNotRegular (a pipe, device, socket or folder where a file's
// bytes are wanted) and kForbidden (the scope refuses the path, or a path inside a tree that a
// recursive operation would touch). Nothing here blocks on a special file, and a failed write
// leaves neither a half-written file nor a temporary one.

#include <sys/stat.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/fd_io.hpp"
#include "config/path_scope.hpp"

namespace wisps::config {

inline constexpr int kNotRegular = -1;
inline constexpr int kForbidden = -2;

// The text a failure shows after "failed to … <path>: ".
std::string failure_text(int err);

class ScopedPath {
 public:
  // Walks `path` (absolute). With `follow_last` off a final link is kept as itself.
  static ScopedPath walk(const std::string& path, bool follow_last = true);


  // Where the walk led: links resolved, the part that does not exist appended as written
  // (lexically); empty when the path is not absolute or holds a NUL.
  const std::string& real() const { return real_; }
  // The errno that stopped the walk before its last component (0 when it reached it).
  int error() const { return error_; }
  bool exists() const { return final_fd_.valid(); }
  const struct stat& status() const { return status_; }
  // The folder holding the last component (-1 when that folder is missing or for "/").
  int parent_fd() const { return parent_fd_; }
  const std::string& name() const { return name_; }
  // An O_PATH handle on the last component when it exists.
  int fd() const { return final_fd_.get(); }
  // The components below the deepest folder that exists (for creating folders), in order.
  const std::vector<std::string>& missing() const { return missing_; }
  // The deepest folder that exists on the way (the parent of missing().front()).
  int deepest_fd() const { return dirs_.empty() ? -1 : dirs_.back().fd.get(); }

  // Whether `scope` admits where the walk led (`written` is the path as named).
  bool admitted_by(const PathScope& scope, const std::string& written) const;

 private:
  struct Dir {
    std::string name;
    bridge::UniqueFd fd;
  };
  ScopedPath() = default;
  std::string dirs_path() const;

  std::vector<Dir> dirs_;  // "/" first
  std::string real_, name_;
  std::vector<std::string> missing_;
  int error_ = 0;
  int parent_fd_ = -1;
  bridge::UniqueFd final_fd_;
  struct stat status_ {};
};

// Writes all of `bytes` to the file `fd` is open on and closes it; a failed close counts too (a
// full disk may show only there). 0 or the errno of the first failure.
int write_and_close(bridge::UniqueFd fd, std::string_view bytes);

// The operations. Each returns 0 or a failure as described above.
// A read-only handle (the caller closes it) on a regular file; anything else is refused at once.
int open_regular(const ScopedPath& p, int& fd_out);
// A regular file's bytes (refuses anything else at once, up to `cap` bytes: EFBIG beyond).
int read_regular(const ScopedPath& p, std::string& out, std::size_t cap = std::numeric_limits<std::size_t>::max());
// Replaces the file in one step through a temporary file beside it, or appends to it. Only a
// regular file (or none, with `create`) is written.
int write_regular(const ScopedPath& p, std::string_view bytes, bool append, bool create);
// Creates the folder; with `recursive` the missing folders above it too, each checked against
// the scope's deny patterns.
int make_dir(const ScopedPath& p, bool recursive, const PathScope& scope);
// Removes a file, a link (as itself) or an empty folder; with `recursive` a whole tree, after
// checking that no path in it is denied or a root of the scope (nothing is removed otherwise).
int remove_path(const ScopedPath& p, bool recursive, const PathScope& scope);
// Copies a regular file to `to` (replaced in one step).
int copy_regular(const ScopedPath& from, const ScopedPath& to);
// Renames `from` to `to`; a folder only when no path in it is denied under either name.
int rename_path(const ScopedPath& from, const ScopedPath& to, const PathScope& scope);
// The entries of a folder, sorted by name, without those the scope's deny patterns name.
int list_dir(const ScopedPath& p, const PathScope& scope, nlohmann::json& out);

}  // namespace wisps::config
