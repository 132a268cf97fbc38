#include "updates/install.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "updates/paths.hpp"

namespace wisps::updates {

namespace {

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Sets 0755 on a regular file; a link is left alone, so no change reaches outside the bundle.
void make_executable(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(p.c_str(), 0755);
}

void remove_all_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

fs::path suffixed(const fs::path& p, const char* suffix) { return fs::path(p.string() + suffix); }

void step(const StepProbe& probe, std::string_view name) {
  if (probe) probe(name);
}

Status copy_entry(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const auto status = fs::symlink_status(source, ec);
  if (ec) return Error{ec.message()};
  if (fs::is_symlink(status)) {
    fs::copy_symlink(source, target, ec);
  } else if (fs::is_directory(status)) {
    return copy_dir_recursive(source, target);
  } else {
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(target, status.permissions() & fs::perms::mask, ec);
  }
  if (ec) return Error{ec.message()};
  return success();
}

// Rename; on a cross-device error, copy to "{target}.partial", rename it in and remove the source.
Status move_item(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::rename(source, target, ec);
  if (!ec) return success();
  if (ec != std::errc::cross_device_link) return Error{ec.message()};
  const fs::path partial = suffixed(target, ".partial");
  remove_all_quietly(partial);
  if (auto copied = copy_entry(source, partial); !copied) {
    remove_all_quietly(partial);
    return copied;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    remove_all_quietly(partial);
    return Error{ec.message()};
  }
  fs::remove_all(source, ec);
  if (ec) return Error{ec.message()};
  return success();
}

// Puts a backup back; false when it could not.
bool restore(const fs::path& backup, const fs::path& item) {
  std::error_code ec;
  if (present(item)) return false;
  fs::rename(backup, item, ec);
  return !ec;
}

// Whether an installed item is whole enough to let its backup go.
bool item_is_whole(const fs::path& exe_dir, const std::string& name) {
  if (!present(exe_dir / name)) return false;
  if (name == kBackendDir) return present(exe_dir / name / kBackendExe);
  return true;
}

struct Replacement {
  enum Outcome { done, backup_failed, install_failed, restore_failed } outcome = done;
  std::string reason;
};

Replacement failed(Replacement::Outcome outcome, int err) { return {outcome, std::strerror(err)}; }

// The file system cannot exchange two names in one rename (an old kernel or an unusual file system).
bool exchange_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Puts `staged` in place of `item` so that `item` is whole at every instant (see the header).
// `executable` is made 0755 before the new item takes the name: the file itself for a file item,
// else a path inside the folder; empty for none.
Replacement replace_item(const fs::path& staged, const fs::path& item, bool is_file, const fs::path& executable,
                         const StepProbe& probe) {
  const fs::path fresh = suffixed(item, ".new");
  const fs::path old = suffixed(item, ".old");
  remove_all_quietly(fresh);
  remove_all_quietly(suffixed(fresh, ".partial"));
  if (present(item)) {
    // The backup of an earlier install goes; a folder where the executable's backup belongs is
    // not ours to remove, and leaves no room for the backup.
    struct stat st {};
    if (::lstat(old.c_str(), &st) == 0) {
      if (is_file && S_ISDIR(st.st_mode)) return failed(Replacement::backup_failed, EISDIR);
      remove_all_quietly(old);
    }
  }
  if (auto moved = move_item(staged, fresh); !moved) {
    remove_all_quietly(fresh);
    return {Replacement::install_failed, moved.error()};
  }
  if (is_file) make_executable(fresh);
  else if (!executable.empty()) make_executable(fresh / executable);
  step(probe, "moved in beside");

  if (!present(item)) {
    if (::rename(fresh.c_str(), item.c_str()) != 0) {
      const int err = errno;
      remove_all_quietly(fresh);
      return failed(Replacement::install_failed, err);
    }
    step(probe, "renamed in");
    return {};
  }
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, item.c_str(), RENAME_EXCHANGE) == 0) {
    step(probe, "exchanged");
    // The old item now bears the ".new" name; should this rename fail, the next start removes it.
    ::rename(fresh.c_str(), old.c_str());
    step(probe, "backed up");
    return {};
  }
  if (!exchange_unsupported(errno)) {
    const int err = errno;
    remove_all_quietly(fresh);
    return failed(Replacement::backup_failed, err);
  }
  if (is_file && ::link(item.c_str(), old.c_str()) == 0) {
    step(probe, "linked to backup");
    if (::rename(fresh.c_str(), item.c_str()) == 0) {
      step(probe, "renamed over");
      return {};
    }
    const int err = errno;
    ::unlink(old.c_str());
    remove_all_quietly(fresh);
    return failed(Replacement::install_failed, err);
  }
  if (::rename(item.c_str(), old.c_str()) != 0) {
    const int err = errno;
    remove_all_quietly(fresh);
    return failed(Replacement::backup_failed, err);
  }
  step(probe, "moved aside");
  if (::rename(fresh.c_str(), item.c_str()) != 0) {
    const int err = errno;
    if (!restore(old, item)) return failed(Replacement::restore_failed, err);
    remove_all_quietly(fresh);
    return failed(Replacement::install_failed, err);
  }
  step(probe, "renamed in");
  return {};
}

}  // namespace

Status move_dir(const fs::path& source, const fs::path& target) { return move_item(source, target); }
Status move_file(const fs::path& source, const fs::path& target) { return move_item(source, target); }

Status copy_dir_recursive(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return Error{ec.message()};
  fs::directory_iterator it(source, ec);
  if (ec) return Error{ec.message()};
  for (const auto& entry : it) {
    if (auto copied = copy_entry(entry.path(), target / entry.path().filename()); !copied) return copied;
  }
  return success();
}

Status install_staged(const fs::path& staging, const fs::path& exe_dir, const StepProbe& probe) {
  // The backend.
  const fs::path backend = exe_dir / kBackendDir;
  if (present(staging / kBackendDir) && present(backend)) {
    const auto r = replace_item(staging / kBackendDir, backend, false, kBackendExe, probe);
    switch (r.outcome) {
      case Replacement::done: break;
      case Replacement::backup_failed:
        return Error{"Failed to backup current backend: " + r.reason + ". No changes made."};
      case Replacement::install_failed: return Error{"Failed to install new backend (rolled back): " + r.reason};
      case Replacement::restore_failed:
        return Error{"Failed to install new backend: " + r.reason + ". The previous backend could not be put back and stays at " +
                     suffixed(backend, ".old").string()};
    }
  }
  // The companion folders: a failure is only a warning, and the old folder stays or goes back.
  for (const std::string name : {"duvezozo", "node"}) {
    if (!present(staging / name)) continue;
    const auto r = replace_item(staging / name, exe_dir / name, false, name == "node" ? "node" : "", probe);
    if (r.outcome != Replacement::done)
      std::fprintf(stderr, "Warning: failed to install %s update: %s\n", name == "duvezozo" ? "covenant" : "node",
                   r.reason.c_str());
  }
  // The executable.
  const fs::path exe = exe_dir / kExecutable;
  if (present(staging / kExecutable) && present(exe)) {
    const auto r = replace_item(staging / kExecutable, exe, true, {}, probe);
    switch (r.outcome) {
      case Replacement::done: break;
      case Replacement::backup_failed: return Error{"Failed to backup frontend binary: " + r.reason};
      case Replacement::install_failed: return Error{"Failed to install new frontend (rolled back): " + r.reason};
      case Replacement::restore_failed:
        return Error{"Failed to install new frontend: " + r.reason + ". The previous executable could not be put back and stays at " +
                     suffixed(exe, ".old").string()};
    }
  }
  return success();
}

void cleanup_backups(const fs::path& exe_dir) {
  for (const std::string name : {kBackendDir, "duvezozo", "node", kExecutable}) {
    const fs::path item = exe_dir / name;
    const bool is_file_item = name == kExecutable;
    // A folder under a name the executable's leftovers take is not ours.
    const auto ours = [&](const fs::path& p) {
      struct stat st {};
      return ::lstat(p.c_str(), &st) == 0 && !(is_file_item && S_ISDIR(st.st_mode));
    };
    const fs::path old = suffixed(item, ".old");
    if (ours(old)) {
      if (!item_is_whole(exe_dir, name)) {
        // The install was cut while the item was aside: the backup is the good copy.
        remove_all_quietly(item);
        std::error_code ec;
        fs::rename(old, item, ec);
        if (ec) std::fprintf(stderr, "[UPDATE] could not restore %s: %s\n", old.c_str(), ec.message().c_str());
      } else {
        remove_all_quietly(old);
      }
    }
    // A new item never exchanged, or the old one it was exchanged with; copies cut short.
    for (const char* leftover : {".new", ".new.partial", ".partial"})
      if (ours(suffixed(item, leftover))) remove_all_quietly(suffixed(item, leftover));
  }
}

}  // namespace wisps::updates
