#pragma once
// Records of the large update that the application builds itself and only writes: the answer of
// the update check and the payload of "heavy-update-progress".

#include <cstdint>
#include <string>

#include "records/record.hpp"

namespace wisps::records {

// The installed bundle compared with the manifest's large-update section.
#define WISPS_FIELDS_HeavyUpdateInfo(F)                  \
  F(available,       bool,          required)            \
  F(current_version, std::string,   required)            \
  F(new_version,     std::string,   optional)            \
  F(url,             std::string,   optional)            \
  F(sha256,          std::string,   optional) /* hex */  \
  F(size,            std::uint64_t, optional) /* bytes */ \
  F(notes,           std::string,   optional)
WISPS_RECORD(HeavyUpdateInfo);

// Bytes of the archive written so far, of `total` (0 when the server announced no length).
#define WISPS_FIELDS_HeavyUpdateProgress(F) \
  F(downloaded, std::uint64_t, required)    \
  F(total,      std::uint64_t, required)
WISPS_RECORD(HeavyUpdateProgress);

}  // namespace wisps::records
