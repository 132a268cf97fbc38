#pragma once
// Putting an unpacked update in place beside the executable, and clearing what an install leaves
// at the next start. Items: the backend folder, the companion folders `duvezozo` and `node`, and
// the executable `Wisps`.
//
// Each item is whole at every instant, so a start after any interruption finds something to run:
// the new item is first moved in beside the old as "{item}.new" (across file systems copied to
// "{item}.new.partial" and renamed once complete), made executable, and then exchanged with the
// old one in one rename; the old one ends as "{item}.old". Where the file system cannot exchange,
// the executable is linked to its backup and the new file renamed over it; a folder is moved
// aside and the new one renamed in, and the next start puts the backup back if the cut fell
// between the two.

#include <filesystem>
#include <functional>
#include <string_view>

#include "records/result.hpp"

namespace wisps::updates {

namespace fs = std::filesystem;

// Called after each change an install makes to the executable's folder, with a short name of the
// step: tests cut an install there or look at the folder in between.
using StepProbe = std::function<void(std::string_view step)>;

// Rename; across file systems, copy (links copied as links, never followed) and remove the
// source. The target is whole or absent afterwards.
Status move_dir(const fs::path& source, const fs::path& target);
Status move_file(const fs::path& source, const fs::path& target);
Status copy_dir_recursive(const fs::path& source, const fs::path& target);

// Replaces the items of `exe_dir` with those unpacked in `staging`, in order, with the error
// texts of the install (step 6 onwards). Removes neither staging nor the archive.
Status install_staged(const fs::path& staging, const fs::path& exe_dir, const StepProbe& probe = {});

// Finishes or rolls back a cut install: a backup whose item is missing or not whole is put back,
// other backups are removed, and so are the items' ".new" and ".partial" leftovers.
void cleanup_backups(const fs::path& exe_dir);

}  // namespace wisps::updates
