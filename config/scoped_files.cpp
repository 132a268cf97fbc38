/*
 * Turns an absolute path into open handles and does file work through them. ScopedPath::walk
 * resolves the path and records the handles, the resolved text, the missing tail and any error.
 * Callers then pass the walked object to the read, write, copy, rename, remove and list functions,
 * which look at its error before acting. Asking the scope about the path itself is a separate
 * step, through admitted_by; the functions that take a PathScope use it for folders they create,
 * trees they touch, entries they list and scope roots. Whole-file writes and copies share
 * replace_file, and tree checks and removal share each_below.
 */
#include "config/scoped_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>

#include "bridge/fd_io.hpp"

namespace wisps::config {

namespace {

constexpr int kMaxLinks = 40;

using Fd = bridge::UniqueFd;
// closedir also closes the descriptor underneath, so a DirStream is the only owner of its handle.
struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirStream = std::unique_ptr<DIR, CloseDir>;

// Reads the folder `fd` is open on; the stream takes the handle over once it opens.
DirStream dir_stream(Fd& fd) {
  // fdopendir takes the descriptor only on success. Releasing it just then avoids a double close,
  // and after a failure `fd` still closes it.
  DirStream d(::fdopendir(fd.get()));
  if (d) fd.release();
  return d;
}

// Splits on "/" and drops empty parts and ".", so "/a//./b/" gives "a", "b" and a trailing slash
// has no effect. ".." is kept, because walk can resolve it only once it knows which real folder it
// stands in.
std::deque<std::string> components(const std::string& path) {
  std::deque<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string::npos ? path.size() : slash;
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(std::move(part));
    start = end + 1;
  }
  return out;
}

// The root is special-cased so that "/" and "x" give "/x", not "//x"; scope checks compare these
// strings.
std::string joined(const std::string& dir, const std::string& name) { return (dir == "/" ? "" : dir) + "/" + name; }

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write may take fewer bytes than offered, so the loop goes on with what is left.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Reads `fd` to its end, handing each chunk to `take` (which may stop it with a failure).
int each_chunk(int fd, const std::function<int(std::string_view)>& take) {
  std::array<char, 65536> buf{};
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int err = take(std::string_view(buf.data(), static_cast<std::size_t>(n)))) return err;
  }
}

// Where a file may be written: its folder exists, and it is a regular file or not there yet.
int writable_target(const ScopedPath& p) {
  if (p.error()) return p.error();
  // Without a parent handle the path is either "/" itself, which has no name, or a file with more
  // than one component missing above and including it.
  if (p.parent_fd() < 0) return p.name().empty() ? EISDIR : ENOENT;
  if (p.exists() && S_ISDIR(p.status().st_mode)) return EISDIR;
  if (p.exists() && !S_ISREG(p.status().st_mode)) return kNotRegular;
  return 0;
}

// Writes a new file beside the target with `fill` and renames it over the target; on any
// failure the temporary file goes again.
int replace_file(const ScopedPath& to, mode_t mode, const std::function<int(int)>& fill) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    tmp = to.name() + ".";
    // `sizeof kChars` counts the closing NUL, so one is taken off to keep it out of the name.
    for (int i = 0; i < 6; ++i) tmp += kChars[rng() % (sizeof kChars - 1)];
    // The temporary file lies in the target's own folder so that the rename stays within one file
    // system. O_EXCL makes an existing file or link of that name fail with EEXIST, which draws
    // another name; any other error ends the attempt.
    fd = Fd(::openat(to.parent_fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0 && errno != EEXIST) return errno;
  }
  if (fd.get() < 0) return EEXIST;
  int err = fill(fd.get());
  // Flushed before the rename, so that the target's name does not come to stand for data that
  // never reached the disk.
  if (!err && ::fsync(fd.get()) != 0) err = errno;
  // Released first so that the handle is not closed twice. An earlier error is kept over one from
  // the close.
  if (::close(fd.release()) != 0 && !err) err = errno;
  // The rename swaps the name atomically: a reader opening the target gets the old file or the
  // complete new one.
  if (!err && ::renameat(to.parent_fd(), tmp.c_str(), to.parent_fd(), to.name().c_str()) != 0) err = errno;
  if (err) ::unlinkat(to.parent_fd(), tmp.c_str(), 0);
  return err;
}

// Calls `visit(path, dirfd, name, is_dir)` for everything below the folder `dir` (whose path is
// `path`), children before their folder; links are never followed. Stops at the first failure.
int each_below(int dir, const std::string& path,
               const std::function<int(const std::string&, int, const char*, bool)>& visit) {
  // Opening "." anew gives a separate read position, which dup would share. The caller can
  // therefore pass the same `dir` to several passes, and it stays open for the calls relative to
  // it.
  Fd copy(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy.valid()) return errno;
  DirStream d = dir_stream(copy);
  if (!d) return errno;
  // The names are collected before any visit, because a visit may remove entries and so disturb a
  // listing still under way.
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* e = ::readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  const int read_err = errno;
  d.reset();
  if (read_err) return read_err;
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished since the listing is skipped, not reported as a failure.
      if (errno == ENOENT) continue;
      return errno;
    }
    const std::string child = joined(path, name);
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) return errno;
      if (const int err = each_below(sub.get(), child, visit)) return err;
    }
    // Visited after its contents, so a removing visitor finds a folder already emptied. `dir` is
    // the handle of the folder holding the entry, for use with `name`.
    if (const int err = visit(child, dir, name.c_str(), S_ISDIR(st.st_mode))) return err;
  }
  return 0;
}

// A readable handle on the folder the walk reached (the very one it checked).
int open_walked_dir(const ScopedPath& p, Fd& out) {
  if (p.error()) return p.error();
  if (!p.exists()) return ENOENT;
  if (!S_ISDIR(p.status().st_mode)) return ENOTDIR;
  // The walk's handle is O_PATH and cannot be read from. Opening "." relative to it gives a
  // readable handle on the same folder, whatever its path names by now.
  out = Fd(::openat(p.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return out.get() < 0 ? errno : 0;
}

}  // namespace

int write_and_close(Fd fd, std::string_view bytes) {
  const int err = write_all(fd.get(), bytes);
  const int closed = ::close(fd.release()) == 0 ? 0 : errno;
  // The close has run even if the write failed; the write's error is the one reported, as it came
  // first.
  return err ? err : closed;
}

// The two special codes are negative and errno values positive, so they cannot clash, but they
// must be sorted out before strerror sees them.
std::string failure_text(int err) {
  if (err == kNotRegular) return "not a regular file";
  if (err == kForbidden) return "forbidden path";
  return std::strerror(err);
}

std::string ScopedPath::dirs_path() const {
  std::string out;
  // Starts at 1 because entry 0 is the root, whose name is empty.
  for (std::size_t i = 1; i < dirs_.size(); ++i) out += "/" + dirs_[i].name;
  return out.empty() ? "/" : out;
}

bool ScopedPath::admitted_by(const PathScope& scope, const std::string& written) const {
  // A walk refused for its form has an empty real path and is never admitted. Otherwise the scope
  // gets both the resolved path and the path as written.
  return !real_.empty() && scope.admits_resolved(real_, lexical_path(written));
}

// Keeps a stack of open folders in dirs_ and a queue of components still to visit. Each round
// takes one component and goes up, follows a link, descends, or finishes. An existing end sets
// final_fd_, a missing tail fills missing_ with no error, and anything else sets error_.
ScopedPath ScopedPath::walk(const std::string& path, bool follow_last) {
  ScopedPath p;
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
    p.error_ = EINVAL;
    return p;
  }
  Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    p.error_ = errno;
    return p;
  }
  p.dirs_.push_back({"", std::move(root)});
  std::deque<std::string> todo = components(path);
  int links = 0;
  // The rest of the path as written, from `first` on, for a walk that stops early.
  const auto stop = [&p, &todo](const std::string& first, int err) {
    std::string rest = first;
    for (const auto& c : todo) rest += "/" + c;
    p.real_ = lexical_path(joined(p.dirs_path(), rest));
    p.error_ = err;
  };
  while (!todo.empty()) {
    std::string c = std::move(todo.front());
    todo.pop_front();
    if (c == "..") {
      // Links are already resolved in the stack, so ".." leads to the real parent of the folder
      // reached, not to the folder that held the link. At "/" it stays there.
      if (p.dirs_.size() > 1) p.dirs_.pop_back();
      continue;
    }
    const bool last = todo.empty();
    // O_PATH together with O_NOFOLLOW opens a link itself instead of failing, so the code below
    // can inspect and read it through this handle.
    Fd fd(::openat(p.dirs_.back().fd.get(), c.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
      const int err = errno;
      // A ".." behind a missing component cannot be resolved, as there is no folder to go up from:
      // "/tmp/new/../x" stops with ENOENT if "new" is absent.
      if (err != ENOENT || std::find(todo.begin(), todo.end(), "..") != todo.end()) {
        stop(c, err);
        return p;
      }
      // What is missing is taken as written: a folder to create, or the file to write.
      p.missing_.push_back(c);
      p.missing_.insert(p.missing_.end(), todo.begin(), todo.end());
      std::string real = p.dirs_path();
      for (const auto& m : p.missing_) real = joined(real, m);
      p.real_ = real;
      p.name_ = p.missing_.back();
      // With one component missing its parent is open and the file can be created there. With
      // more, parent_fd_ stays -1, which the write functions report as ENOENT.
      if (p.missing_.size() == 1) p.parent_fd_ = p.dirs_.back().fd.get();
      return p;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      stop(c, errno);
      return p;
    }
    if (S_ISLNK(st.st_mode) && (!last || follow_last)) {
      std::array<char, PATH_MAX> buf{};
      // Links are counted over the whole walk, nested ones included: the 41st is not read and
      // gives ELOOP.
      const ssize_t n = ++links > kMaxLinks ? -1 : ::readlinkat(fd.get(), "", buf.data(), buf.size());
      const int err = links > kMaxLinks ? ELOOP : errno;
      // A result that fills the buffer may have been cut short, so it is refused rather than
      // walked as a different path.
      if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
        stop(c, n == 0 ? ENOENT : n < 0 ? err : ENAMETOOLONG);
        return p;
      }
      const std::string target(buf.data(), static_cast<std::size_t>(n));
      // An absolute target starts again from "/"; a relative one goes on from the folder holding
      // the link.
      if (target.front() == '/') p.dirs_.erase(p.dirs_.begin() + 1, p.dirs_.end());
      auto parts = components(target);
      // The target's parts go ahead of the rest: for "/a/b" with "a" linking to "x/y", the queue
      // becomes "x", "y", "b". They pass through the same checks, so links inside the target are
      // handled too.
      todo.insert(todo.begin(), parts.begin(), parts.end());
      continue;
    }
    if (last) {
      p.final_fd_ = std::move(fd);
      p.status_ = st;
      p.name_ = c;
      // Borrowed from dirs_, not owned: it is valid only as long as this ScopedPath keeps its
      // folders open, and must not be closed by callers.
      p.parent_fd_ = p.dirs_.back().fd.get();
      p.real_ = joined(p.dirs_path(), c);
      return p;
    }
    if (!S_ISDIR(st.st_mode)) {
      stop(c, ENOTDIR);
      return p;
    }
    p.dirs_.push_back({std::move(c), std::move(fd)});
  }
  // The walk ended on a folder it already holds ("/", or a path ending in "..").
  if (p.dirs_.size() == 1) {
    // Duplicated because dirs_ keeps its own root handle. name_ stays empty and parent_fd_ -1,
    // which is how the operations recognize "/".
    p.final_fd_ = Fd(::dup(p.dirs_.front().fd.get()));
    p.real_ = "/";
  } else {
    // The folder moves from the stack to the final place, so that its parent is on top: "/a/b/.."
    // ends with name "a", parent "/" and real path "/a".
    Dir d = std::move(p.dirs_.back());
    p.dirs_.pop_back();
    p.final_fd_ = std::move(d.fd);
    p.name_ = std::move(d.name);
    p.parent_fd_ = p.dirs_.back().fd.get();
    p.real_ = joined(p.dirs_path(), p.name_);
  }
  if (!p.final_fd_.valid() || ::fstat(p.final_fd_.get(), &p.status_) != 0) p.error_ = errno;
  return p;
}

int open_regular(const ScopedPath& p, int& fd_out) {
  fd_out = -1;
  if (p.error()) return p.error();
  if (!p.exists()) return ENOENT;
  if (S_ISDIR(p.status().st_mode)) return EISDIR;
  if (!S_ISREG(p.status().st_mode)) return kNotRegular;
  // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the walk, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  Fd fd(::openat(p.parent_fd(), p.name().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kNotRegular;  // swapped since the walk
  fd_out = fd.release();
  return 0;
}

int read_regular(const ScopedPath& p, std::string& out, std::size_t cap) {
  int raw = -1;
  if (const int err = open_regular(p, raw)) return err;
  const Fd fd(raw);
  out.clear();
  return each_chunk(fd.get(), [&out, cap](std::string_view chunk) {
    // Checked before appending, so `out` never exceeds `cap`: with a cap of 100000, a chunk of
    // 65536 fits, and a second of that size would make 131072 and gives EFBIG. `out` then still
    // holds the first chunk.
    if (out.size() + chunk.size() > cap) return EFBIG;
    out.append(chunk);
    return 0;
  });
}

int write_regular(const ScopedPath& p, std::string_view bytes, bool append, bool create) {
  if (const int err = writable_target(p)) return err;
  if (!p.exists() && !create) return ENOENT;
  if (append) {
    // O_NOFOLLOW: a link put in its place since the walk is refused, never followed.
    Fd fd(::openat(p.parent_fd(), p.name().c_str(),
                   O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
    if (fd.get() < 0) return errno;
    // The type is checked again on the opened handle, since the name may have changed hands after
    // the walk.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    return write_and_close(std::move(fd), bytes);
  }
  const mode_t mode = p.exists() ? (p.status().st_mode & 07777) : 0666;
  return replace_file(p, mode, [bytes](int fd) { return write_all(fd, bytes); });
}

int make_dir(const ScopedPath& p, bool recursive, const PathScope& scope) {
  if (p.error()) return p.error();
  if (p.exists()) return recursive && S_ISDIR(p.status().st_mode) ? 0 : EEXIST;
  if (!recursive) {
    if (p.parent_fd() < 0) return ENOENT;
    return ::mkdirat(p.parent_fd(), p.name().c_str(), 0777) == 0 ? 0 : errno;
  }
  // A duplicate, because the loop closes each handle as it steps down, while the walk's own must
  // stay open.
  Fd dir(::dup(p.deepest_fd()));
  if (dir.get() < 0) return errno;
  std::string path = p.real();
  // Cuts the missing names off again: "/home/u/a/b" with "a" and "b" missing becomes "/home/u". If
  // the deepest folder is "/", this leaves an empty string, which the loop turns back into "/".
  for (std::size_t i = p.missing().size(); i > 0; --i) path = path.substr(0, path.rfind('/'));
  for (const auto& name : p.missing()) {
    path = joined(path.empty() ? "/" : path, name);
    // Checked just before each folder is made, so folders created earlier in the loop remain after
    // a refusal.
    if (scope.denies(path)) return kForbidden;
    // Something may have appeared under this name since the walk. The open below accepts it only
    // if it is a real folder, not a link.
    if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    Fd next(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return errno;
    dir = Fd(next.release());
  }
  return 0;
}

int remove_path(const ScopedPath& p, bool recursive, const PathScope& scope) {
  if (p.error()) return p.error();
  if (!p.exists()) return ENOENT;
  if (p.parent_fd() < 0 || scope.is_root(p.real())) return kForbidden;
  // A link kept as itself by the walk is not a folder here, so the link goes and its target stays.
  if (!S_ISDIR(p.status().st_mode)) return ::unlinkat(p.parent_fd(), p.name().c_str(), 0) == 0 ? 0 : errno;
  if (recursive) {
    Fd dir;
    if (const int err = open_walked_dir(p, dir)) return err;
    const auto guarded = [&scope](const std::string& path) { return scope.denies(path) || scope.is_root(path); };
    // Looked through whole first, so a refusal removes nothing; checked again while removing.
    const int refused = each_below(dir.get(), p.real(), [&](const std::string& path, int, const char*, bool) {
      return guarded(path) ? kForbidden : 0;
    });
    if (refused) return refused;
    const int err = each_below(dir.get(), p.real(), [&](const std::string& path, int parent, const char* name, bool is_dir) {
      if (guarded(path)) return kForbidden;
      return ::unlinkat(parent, name, is_dir ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT ? 0 : errno;
    });
    if (err) return err;
  }
  // Removes the folder itself, which each_below does not visit. Without `recursive` this is the
  // only step, and it fails on a folder that is not empty.
  return ::unlinkat(p.parent_fd(), p.name().c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int copy_regular(const ScopedPath& from, const ScopedPath& to) {
  int raw = -1;
  if (const int err = open_regular(from, raw)) return err;
  const Fd src(raw);
  if (const int err = writable_target(to)) return err;
  // The bytes go to a separate temporary file while the source stays open, so even copying a file
  // onto itself reads the old contents to the end before the name is switched.
  return replace_file(to, from.status().st_mode & 07777, [&src](int fd) {
    return each_chunk(src.get(), [fd](std::string_view chunk) { return write_all(fd, chunk); });
  });
}

int rename_path(const ScopedPath& from, const ScopedPath& to, const PathScope& scope) {
  if (from.error()) return from.error();
  if (to.error()) return to.error();
  if (!from.exists()) return ENOENT;
  // A target without a parent handle is "/" (EBUSY) or lies in a folder that does not exist
  // (ENOENT).
  if (to.parent_fd() < 0) return to.name().empty() ? EBUSY : ENOENT;
  if (from.parent_fd() < 0 || scope.is_root(from.real()) || scope.is_root(to.real())) return kForbidden;
  if (S_ISDIR(from.status().st_mode)) {
    Fd dir;
    if (const int err = open_walked_dir(from, dir)) return err;
    // Every path of the tree, under its old name and its new one.
    const std::size_t cut = from.real().size();
    const int refused = each_below(dir.get(), from.real(), [&](const std::string& path, int, const char*, bool) {
      // Swaps the prefix: moving "/home/u/a" to "/home/u/b", `cut` is 9, so "/home/u/a/x" becomes
      // "/home/u/b/x".
      const std::string moved = to.real() + path.substr(cut);
      return scope.denies(path) || scope.denies(moved) || scope.is_root(path) ? kForbidden : 0;
    });
    if (refused) return refused;
  }
  return ::renameat(from.parent_fd(), from.name().c_str(), to.parent_fd(), to.name().c_str()) == 0 ? 0 : errno;
}

int list_dir(const ScopedPath& p, const PathScope& scope, nlohmann::json& out) {
  Fd dir;
  if (const int err = open_walked_dir(p, dir)) return err;
  // Noted before dir_stream empties `dir`; the stream then owns this descriptor, which stays
  // usable until d.reset().
  const int fd = dir.get();
  DirStream d = dir_stream(dir);
  if (!d) return errno;
  out = nlohmann::json::array();
  for (;;) {
    // Cleared in each round, because a failed fstatat in the previous one would otherwise look
    // like a readdir error.
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (!e) break;
    const std::string name = e->d_name;
    if (name == "." || name == ".." || scope.denies(joined(p.real(), name))) continue;
    struct stat lst {}, st {};
    if (::fstatat(fd, name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool is_link = S_ISLNK(lst.st_mode);
    // For a link the second fstatat looks at the target, so the folder and file flags describe
    // what it points to. A dangling link is still listed, with both flags false.
    const bool followed = !is_link || ::fstatat(fd, name.c_str(), &st, 0) == 0;
    if (!is_link) st = lst;
    out.push_back({{"name", name},
                   {"isDirectory", followed && S_ISDIR(st.st_mode)},
                   {"isFile", followed && S_ISREG(st.st_mode)},
                   {"isSymlink", is_link}});
  }
  // Saved before the stream is closed, as closedir may change errno.
  const int err = errno;
  d.reset();
  if (err) return err;
  // Plain byte order, so "B" comes before "a".
  std::sort(out.begin(), out.end(),
            [](const nlohmann::json& a, const nlohmann::json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
  return 0;
}

}  // namespace wisps::config
