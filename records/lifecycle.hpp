#pragma once
// Answers of the wisp lifecycle and backup operations: preparing a mint, removing half-created
// wisps, exporting and importing a wisp, uploading its avatar, and account backups.

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.hpp"

namespace wisps::records {

// No success/error: a failure of this operation reaches the page only as an error text.
#define WISPS_FIELDS_PrepareWispMintResponse(F) \
  F(pending_id,     std::string, required)      \
  F(wisp_id,        std::string, required)      \
  F(wc_transaction, std::string, required)      \
  F(category_id,    std::string, required)      \
  F(commitment,     std::string, required)
WISPS_RECORD(PrepareWispMintResponse);

// Its optional fields are left out of the answer when none.
#define WISPS_FIELDS_CleanupIncompleteWispsResponse(F)              \
  F(success,       bool,                     required)              \
  F(deleted_count, std::int64_t,             omit_if_none)          \
  F(deleted_dirs,  std::vector<std::string>, omit_if_none)          \
  F(error,         std::string,              omit_if_none)
WISPS_RECORD(CleanupIncompleteWispsResponse);

// `wisp_name` before `wisp_id`, the reverse of ImportWispResponse.
#define WISPS_FIELDS_ExportWispResponse(F)      \
  F(success,     bool,          required)       \
  F(file_path,   std::string,   optional)       \
  F(block_count, std::uint32_t, optional)       \
  F(wisp_name,   std::string,   optional)       \
  F(wisp_id,     std::string,   optional)       \
  F(error,       std::string,   optional)
WISPS_RECORD(ExportWispResponse);

#define WISPS_FIELDS_ImportWispResponse(F)      \
  F(success,     bool,          required)       \
  F(wisp_id,     std::string,   optional)       \
  F(wisp_name,   std::string,   optional)       \
  F(block_count, std::uint32_t, optional)       \
  F(error,       std::string,   optional)
WISPS_RECORD(ImportWispResponse);

#define WISPS_FIELDS_UploadAvatarToIpfsResponse(F) \
  F(success,          bool,        required)       \
  F(wisp_id,          std::string, optional)       \
  F(wisp_name,        std::string, optional)       \
  F(avatar_ipfs_cid,  std::string, optional)       \
  F(ipfs_gateway_url, std::string, optional)       \
  F(message,          std::string, optional)       \
  F(error,            std::string, optional)
WISPS_RECORD(UploadAvatarToIpfsResponse);

#define WISPS_FIELDS_ExportAccountBackupResponse(F) \
  F(success,    bool,          required)            \
  F(file_path,  std::string,   optional)            \
  F(wisp_count, std::uint32_t, optional)            \
  F(error,      std::string,   optional)
WISPS_RECORD(ExportAccountBackupResponse);

// A wisp a restore skipped because another account on this computer holds it.
#define WISPS_FIELDS_WispHeldElsewhere(F) \
  F(wisp_name, std::string, required)     \
  F(user_id,   std::string, required)
WISPS_RECORD(WispHeldElsewhere);

// Restoring from a file or from IPFS. `held_elsewhere` names the skipped wisps that belong to
// another account here, so the screens need not call them "already existed".
#define WISPS_FIELDS_ImportAccountBackupResponse(F)                   \
  F(success,        bool,                           required)         \
  F(imported_count, std::uint32_t,                  optional)         \
  F(skipped_count,  std::uint32_t,                  optional)         \
  F(user_id,        std::string,                    optional)         \
  F(error,          std::string,                    optional)         \
  F(held_elsewhere, std::vector<WispHeldElsewhere>, extension)
WISPS_RECORD(ImportAccountBackupResponse);

}  // namespace wisps::records
