#pragma once
// Answers around the one-to-one chat: a reply, saving and describing images, and the
// preferences for anchoring sessions into memory blocks.

#include <cstdint>
#include <string>

#include "records/record.hpp"

namespace wisps::records {

// A wisp's reply to one message (plain or streamed). `error` is not last here: `streaming` and
// `total_chunks` follow it.
#define WISPS_FIELDS_ChatResponse(F)              \
  F(success,          bool,         required)     \
  F(wisp_id,          std::string,  optional)     \
  F(wisp_name,        std::string,  optional)     \
  F(message,          std::string,  optional)     \
  F(response,         std::string,  optional)     \
  F(timestamp,        std::int64_t, optional)     \
  F(block_number,     std::int64_t, optional)     \
  F(current_model,    std::string,  optional)     \
  F(current_provider, std::string,  optional)     \
  F(error,            std::string,  optional)     \
  F(streaming,        bool,         optional)     \
  F(total_chunks,     std::int64_t, optional)
WISPS_RECORD(ChatResponse);

#define WISPS_FIELDS_SaveImageResponse(F) \
  F(success,   bool,        required)     \
  F(wisp_id,   std::string, optional)     \
  F(file_path, std::string, optional)     \
  F(filename,  std::string, optional)     \
  F(error,     std::string, optional)
WISPS_RECORD(SaveImageResponse);

#define WISPS_FIELDS_AnalyzeImageResponse(F) \
  F(success,     bool,        required)      \
  F(wisp_id,     std::string, optional)      \
  F(description, std::string, optional)      \
  F(error,       std::string, optional)
WISPS_RECORD(AnalyzeImageResponse);

// The user's anchoring and IPFS-backup preferences; no envelope, every field required.
#define WISPS_FIELDS_BlockPreferencesResponse(F)              \
  F(individual_auto_anchor,      bool,         required)      \
  F(individual_anchor_threshold, std::int32_t, required)      \
  F(group_auto_anchor,           bool,         required)      \
  F(group_anchor_threshold,      std::int32_t, required)      \
  F(auto_sync_ipfs_on_anchor,    bool,         required)      \
  F(auto_sync_ipfs_periodic,     bool,         required)      \
  F(auto_sync_ipfs_interval,     std::int32_t, required) /* minutes */
WISPS_RECORD(BlockPreferencesResponse);

}  // namespace wisps::records
