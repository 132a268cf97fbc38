#pragma once
// Unpacking an update archive (gzip-compressed tar) into a staging folder, writing nothing
// outside it whatever the archive holds:
// - paths with a ".." component are skipped, a leading "/" is dropped;
// - nothing is written through a link: every folder on an entry's way must be a real folder
//   (an entry that would pass through a link fails the extraction);
// - a symbolic link is kept only when its target is relative and stays inside staging (leading
//   ".." only, never below the staging folder), else skipped;
// - a hard link is kept only to another entry inside staging, else skipped;
// - devices, FIFOs and sockets are skipped; set-id and sticky bits are dropped;
// - regular files and folders keep their permission bits and modification time;
// - the entry count and the total expanded size are bounded, so a small archive cannot fill the
//   disk (checked on each header, before the entry is written).
// Skipped entries are named on standard error.

#include <cstdint>
#include <filesystem>

#include "records/result.hpp"

namespace wisps::updates {

struct ExtractLimits {
  std::uint64_t max_bytes;
  std::uint64_t max_entries;
  // For an archive of `archive_size` bytes: fifty times its size, at least 64 MiB, at most
  // 4 GiB; 100,000 entries.
  static ExtractLimits for_archive(std::uint64_t archive_size);
};

// Unpacks the archive open at `archive` (read from its start). Errors: "Failed to extract update
// archive: {reason}".
Status extract_archive(int archive, const std::filesystem::path& staging, const ExtractLimits& limits);

}  // namespace wisps::updates
