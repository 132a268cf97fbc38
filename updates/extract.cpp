/*
 * Unpacks a gzip-compressed tar entry by entry with libarchive, creating every file, folder and
 * link relative to an open folder descriptor instead of by full path. extract_archive walks the
 * headers in order, counts each against the limits and hands it to write_entry, which opens the
 * parent folder, clears the destination name and creates the object. Both share one archive
 * handle: write_entry drains a regular file's data from it before the next header is read. A
 * skipped entry counts as success and the loop goes on, while an error ends the extraction and
 * leaves what was already unpacked in the staging folder.
 */
#include "updates/extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/fd_io.hpp"

namespace wisps::updates {

namespace {

// Takes errno as it stands, so it has to come straight after the system call that failed.
std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The path's components without "." and empty ones; none when one is "..".
std::optional<std::vector<std::string>> clean_components(std::string_view path) {
  // "/a//./b/" gives {a, b}, "a/../b" gives nothing at all, and "/" or "." gives an empty list,
  // which callers must tell apart from a refusal.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// A relative link target that stays inside staging from the link's folder (at `depth` below the
// staging folder): leading ".." parts only, never more of them than the depth.
bool link_target_stays_inside(std::string_view target, std::size_t depth) {
  if (target.empty() || target.front() == '/') return false;
  // For a link at "a/l" the depth is 1: "../b/c" climbs once and is kept, "../../x" climbs twice
  // and is refused.
  std::size_t ups = 0;
  bool past_ups = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    const auto slash = target.find('/', start);
    const std::string_view part = target.substr(start, slash == std::string_view::npos ? target.npos : slash - start);
    if (part == "..") {
      // A ".." after a name cannot be counted from the text alone: in "b/../c", b may itself be a
      // link, and ".." would then climb from wherever it leads.
      if (past_ups) return false;
      ++ups;
    } else if (!part.empty() && part != ".") {
      past_ups = true;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return ups <= depth;
}

using Fd = bridge::UniqueFd;

// Opens (creating as needed) the folders of `parts` below `root`, never through a link.
Result<Fd> open_folders(int root, const std::vector<std::string>& parts, std::size_t count, const std::string& shown) {
  // A duplicate, so that the caller keeps its own root descriptor; with a count of 0 the duplicate
  // is the result.
  Fd dir(::dup(root));
  if (!dir.valid()) return Error{sys_error(shown)};
  for (std::size_t i = 0; i < count; ++i) {
    // EEXIST says only that something has this name. The openat below decides whether it is a real
    // folder.
    if (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return Error{sys_error(shown)};
    Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      if (errno == ELOOP || errno == ENOTDIR) return Error{shown + ": passes through a link or a file"};
      return Error{sys_error(shown)};
    }
    dir = std::move(next);
  }
  return dir;
}

void skipped(const std::string& path, const char* why) {
  std::fprintf(stderr, "[UPDATE] skipped archive entry %s: %s\n", path.c_str(), why);
}

// Removes what stands at `name` in `dir`, unless it is a folder (which an entry may reuse).
bool clear_spot(int dir, const char* name, bool keep_folder) {
  // Looks at the name itself, not at what a link points to, so a link is unlinked and its target
  // stays. A name that does not exist counts as cleared. With keep_folder false, a folder in the
  // way gives false, so a file or link entry cannot replace a folder.
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return keep_folder;
  return ::unlinkat(dir, name, 0) == 0;
}

Status write_entry(struct archive* in, struct archive_entry* entry, int root) {
  const char* raw_path = archive_entry_pathname(entry);
  const std::string shown = raw_path ? raw_path : "";
  const auto parts = clean_components(shown);
  if (!parts) {
    skipped(shown, "its path leaves the staging folder");
    return success();
  }
  if (parts->empty()) return success();  // the archive's own root folder
  const mode_t type = archive_entry_filetype(entry);
  const mode_t mode = archive_entry_perm(entry) & 0777;
  const char* hardlink = archive_entry_hardlink(entry);

  // A hard link is recognised by its target and not by its type, so the type test lets it through
  // to its own branch.
  if (!hardlink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
    skipped(shown, "devices, FIFOs and sockets are not installed");
    return success();
  }
  const std::size_t depth = parts->size() - 1;
  // A folder entry opens all its components, itself included; anything else opens only its parent.
  // For "a/b/c" the depth is 2: a file opens a/b, a folder a/b/c, and `dir` below means that
  // folder.
  auto folder = open_folders(root, *parts, type == AE_IFDIR && !hardlink ? parts->size() : depth, shown);
  if (!folder) return Error{folder.error()};
  const int dir = folder->get();
  const char* name = parts->back().c_str();

  if (hardlink) {
    const auto target = clean_components(hardlink);
    // clean_components would drop a leading "/", turning an absolute target into one inside
    // staging, so the slash is tested on the raw text.
    if (!target || target->empty() || hardlink[0] == '/') {
      skipped(shown, "a hard link to a file outside the staging folder");
      return success();
    }
    // The target is another entry, reached from the staging folder without following links.
    auto target_folder = open_folders(root, *target, target->size() - 1, shown);
    if (!target_folder) return Error{target_folder.error()};
    if (!clear_spot(dir, name, false)) return Error{sys_error(shown)};
    // Flags of 0 keep linkat from following a link in the target's last component. A target that
    // has not been unpacked by now fails the whole extraction, so it must come earlier in the
    // archive.
    if (::linkat(target_folder->get(), target->back().c_str(), dir, name, 0) != 0) return Error{sys_error(shown)};
    return success();
  }
  if (type == AE_IFDIR) {
    // Opened above; keep the owner's access so that later entries can be written into it.
    ::fchmod(dir, mode | S_IRWXU);
    return success();
  }
  if (type == AE_IFLNK) {
    const char* target = archive_entry_symlink(entry);
    if (!target || !link_target_stays_inside(target, depth)) {
      skipped(shown, "a link that leaves the staging folder");
      return success();
    }
    if (!clear_spot(dir, name, false)) return Error{sys_error(shown)};
    if (::symlinkat(target, dir, name) != 0) return Error{sys_error(shown)};
    return success();
  }
  if (!clear_spot(dir, name, false)) return Error{sys_error(shown)};
  // O_EXCL insists on a new file after clear_spot. It stays private to the owner until the data is
  // complete; the entry's own mode is set at the end.
  Fd out(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return Error{sys_error(shown)};
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t written = 0;
  while (true) {
    const int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Error{archive_error_string(in) ? archive_error_string(in) : "read error"};
    // Sparse files arrive as blocks with gaps between them. After 512 bytes at offset 0, a block
    // at 4096 differs from `written` (512), so the seek leaves a hole.
    if (offset != written && ::lseek(out.get(), offset, SEEK_SET) < 0) return Error{sys_error(shown)};
    const char* p = static_cast<const char*>(block);
    std::size_t left = size;
    while (left > 0) {
      // A write may take fewer bytes than asked, so the rest is offered again; an interrupted one
      // is simply repeated.
      const ssize_t n = ::write(out.get(), p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error{sys_error(shown)};
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    written = offset + static_cast<la_int64_t>(size);
  }
  // A file that ends in a hole has no last block to write, so its length has to be set from the
  // header.
  if (::ftruncate(out.get(), archive_entry_size(entry)) != 0) return Error{sys_error(shown)};
  if (::fchmod(out.get(), mode) != 0) return Error{sys_error(shown)};
  if (archive_entry_mtime_is_set(entry)) {
    // Set after the last write, which would otherwise move the modification time again. The access
    // time is left alone, and a failure here does not fail the entry.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
    ::futimens(out.get(), times);
  }
  return success();
}

}  // namespace

ExtractLimits ExtractLimits::for_archive(std::uint64_t archive_size) {
  // Real bundles expand a few times over; a bomb expands hundreds of times.
  constexpr std::uint64_t kRatio = 50;
  constexpr std::uint64_t kFloor = 64ull << 20;
  constexpr std::uint64_t kCeiling = 4ull << 30;
  // Dividing the ceiling first avoids an overflowing product for huge sizes. 1 MiB scales to 50
  // MiB and is raised to 64 MiB, 10 MiB gives 500 MiB, and 100 MiB gets the 4 GiB ceiling.
  const std::uint64_t scaled = archive_size > kCeiling / kRatio ? kCeiling : archive_size * kRatio;
  return {std::clamp(scaled, kFloor, kCeiling), 100000};
}

Status extract_archive(int archive, const std::filesystem::path& staging, const ExtractLimits& limits) {
  auto fail = [](const std::string& reason) { return Error{"Failed to extract update archive: " + reason}; };
  Fd root(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.valid()) return fail(sys_error(staging.string()));
  // libarchive reads from the descriptor's current offset, which an earlier reader may have moved.
  if (::lseek(archive, 0, SEEK_SET) < 0) return fail(sys_error("the archive"));
  std::unique_ptr<struct archive, decltype(&archive_read_free)> in(archive_read_new(), &archive_read_free);
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_fd(in.get(), archive, 1 << 16) != ARCHIVE_OK)
    return fail(archive_error_string(in.get()) ? archive_error_string(in.get()) : "cannot open the archive");
  struct archive_entry* entry = nullptr;
  std::uint64_t entries = 0, bytes = 0;
  while (true) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      return fail(archive_error_string(in.get()) ? archive_error_string(in.get()) : "the archive is damaged");
    // Counted from the headers, before anything of the entry is written.
    if (++entries > limits.max_entries)
      return fail("the archive holds more than " + std::to_string(limits.max_entries) + " entries");
    // A missing or negative size counts as 0. Entries that write_entry goes on to skip are counted
    // as well.
    const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    bytes += size > 0 ? static_cast<std::uint64_t>(size) : 0;
    if (bytes > limits.max_bytes)
      return fail("the archive expands to more than " + std::to_string(limits.max_bytes) + " bytes");
    if (auto written = write_entry(in.get(), entry, root.get()); !written) return fail(written.error());
  }
  return success();
}

}  // namespace wisps::updates
