#pragma once
// Files the page names for the backend to take in (an avatar picture for a wisp). The backend
// must not reach what the page cannot read itself, so the app opens the file under exactly the
// page's own file-system rules (config/scoped_files: folder handles, no link swapped in, regular
// files only, at most `cap` bytes), copies it into its private temporary folder (0700, the copy
// 0600) and hands the backend that copy's path instead of the page's.
//
// A file already in the private temporary folder (a cropped picture the app saved for the page)
// is taken from there, still without following any link. The caller removes the copy once the
// backend is done with it.
//
// Errors: "forbidden path: {path}" (outside the page's scope), "failed to read {path}: {reason}"
// (missing, not a regular file, larger than the cap), or the private folder's own error.

#include <cstddef>
#include <filesystem>
#include <string>

#include "config/path_scope.hpp"
#include "records/result.hpp"

namespace wisps::config {

inline constexpr std::size_t kPageFileCap = 10u * 1024u * 1024u;

Result<std::filesystem::path> copy_page_file_to_private_temp(const PathScope& scope, const std::string& path,
                                                             std::size_t cap = kPageFileCap);

// The same with the private folder given (for tests).
Result<std::filesystem::path> copy_page_file_into(const PathScope& scope, const std::string& path,
                                                  const std::filesystem::path& private_dir, std::size_t cap);

}  // namespace wisps::config
