/*
 * Describes one wisp as a single list of rows, each giving a field's name, its type and whether it
 * may be missing, and then declares the record under the same name. The list is the one place
 * where a field is added, dropped or retyped, and records/wisp.cpp needs no change for that. Eight
 * rows are required and the rest optional, so a sparse record can still be read.
 */
#pragma once
// Wisp: everything the application and the page know about one wisp, as the backend reports it.
// Read from the bridge's value (one record, or a list for the roster) and handed to the page in
// the same shape; the application never computes or changes these values. Any other key the
// backend sends (an evaluation model, say) is dropped and never reaches the page.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/record.hpp"

namespace wisps::records {

// A required row makes the whole record depend on that key: without `status` the wisp cannot be
// read, while without `trust_score` it still can, and the unset field stays distinct from a
// reported 0. Make a row required only if the backend sends it for every wisp. Types differ among
// similar names: `best_friend` is text but `close_friends` is a count, and `birth_timestamp` is a
// number but `created_at` is text. Notes inside the list must use the block form, because a line
// comment would run on through the trailing backslash and swallow the rows below it.
#define WISPS_FIELDS_Wisp(F)                                                         \
  F(wisp_id,                 std::string,    required)                               \
  F(name,                    std::string,    required)                               \
  F(ai_provider,             std::string,    required)                               \
  F(ai_model,                std::string,    required)                               \
  F(genesis_prompt,          std::string,    required)                               \
  F(favorite_color,          std::string,    required) /* CSS colour; may be empty */ \
  F(voice_model,             std::string,    optional) /* "provider:voice" */         \
  F(tts_enabled,             bool,           optional)                               \
  F(creator,                 std::string,    optional)                               \
  F(birth_timestamp,         std::uint64_t,  optional) /* seconds since the epoch */ \
  F(home_blockchain,         std::string,    optional)                               \
  F(created_at,              std::string,    required)                               \
  F(trust_score,             float,          optional)                               \
  F(memory_blocks_count,     std::uint32_t,  optional)                               \
  F(friends_count,           std::uint32_t,  optional)                               \
  F(total_relationships,     std::uint32_t,  optional)                               \
  F(best_friend,             std::string,    optional)                               \
  F(close_friends,           std::uint32_t,  optional)                               \
  F(acquaintances,           std::uint32_t,  optional)                               \
  F(strangers,               std::uint32_t,  optional)                               \
  F(highest_trust,           float,          optional)                               \
  F(lowest_trust,            float,          optional)                               \
  F(total_messages_sent,     std::uint32_t,  optional)                               \
  F(total_messages_received, std::uint32_t,  optional)                               \
  F(total_collaborations,    std::uint32_t,  optional)                               \
  F(successful_joint_tasks,  std::uint32_t,  optional)                               \
  F(failed_joint_tasks,      std::uint32_t,  optional)                               \
  F(avg_reliability,         float,          optional)                               \
  F(avg_honesty,             float,          optional)                               \
  F(avg_responsiveness,      float,          optional)                               \
  F(avg_compatibility,       float,          optional)                               \
  F(status,                  std::string,    required)                               \
  F(nft_category_id,         std::string,    optional)                               \
  F(mint_txid,               std::string,    optional) /* none until minted */        \
  F(recipient_address,       std::string,    optional) /* holds the NFT */            \
  F(public_key,              std::string,    optional)                               \
  F(genesis_block_hash,      std::string,    optional)                               \
  F(commitment,              std::string,    optional)                               \
  F(bcmr_uri,                std::string,    optional)                               \
  F(avatar_ipfs_cid,         std::string,    optional)                               \
  F(avatar_url,              std::string,    optional)                               \
  F(avatar_local_path,       std::string,    optional)                               \
  F(network,                 std::string,    optional)                               \
  F(block_breakdown,         nlohmann::json, optional) /* passed through unread */    \
  F(wallet_address,          std::string,    optional)                               \
  F(wallet_owner_pubkey,     std::string,    optional)                               \
  F(wallet_wisp_pubkey,      std::string,    optional)                               \
  F(wallet_owner_q_address,  std::string,    optional)
// Only the name is passed here, so the rows are found through the matching name WISPS_FIELDS_Wisp,
// and the list has to be defined by this point. Renaming the record means changing the list's
// name, this line and the one in records/wisp.cpp together.
WISPS_RECORD(Wisp);

}  // namespace wisps::records
