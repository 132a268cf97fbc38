#pragma once
// Getting hold of a downloaded update so that what is checked is what is installed:
// - only a regular file directly in the updates folder is opened (never a link, a device or a
//   FIFO, never a file elsewhere, and a path outside gets one answer whether or not it exists);
// - the install works on a private copy in sealed memory, which nothing can change after the
//   copy, so the file at the path may be replaced or rewritten without effect.

#include <cstdint>
#include <filesystem>

#include "bridge/fd_io.hpp"
#include "records/result.hpp"

namespace wisps::updates {

// The file at `path`, opened for reading; the error is the reason alone (the caller says what
// failed): the system's text for a file of the folder that cannot be opened (a missing one among
// them), or a refusal naming the folder for anything else.
Result<bridge::UniqueFd> open_downloaded(const std::filesystem::path& path, const std::filesystem::path& updates_dir);

// The whole file open at `fd`, copied into memory that is sealed against any change; refused
// when it holds more than `max_bytes`.
Result<bridge::UniqueFd> sealed_copy(int fd, std::uint64_t max_bytes);

}  // namespace wisps::updates
