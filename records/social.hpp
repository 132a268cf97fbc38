#pragma once
// Answers of the social-network operations: wisps online, introductions between wisps of
// different owners, connections, and authentication with the network through the NFT. On the
// network a wisp is known by its NFT commitment.

#include <cstdint>
#include <string>
#include <vector>

#include "records/common.hpp"
#include "records/record.hpp"

namespace wisps::records {

#define WISPS_FIELDS_OnlineWispsResponse(F)             \
  F(success, bool,                     required)        \
  F(online,  std::vector<std::string>, optional) /* commitments */ \
  F(count,   std::int32_t,             optional)        \
  F(error,   std::string,              optional)
WISPS_RECORD(OnlineWispsResponse);

// An introduction waiting for this wisp's decision.
#define WISPS_FIELDS_PendingIntroduction(F)       \
  F(relay_id,        std::string, required)       \
  F(from_commitment, std::string, required)       \
  F(from_name,       std::string, required)       \
  F(conversation_id, std::string, required)       \
  F(block_hash,      std::string, required)
WISPS_RECORD(PendingIntroduction);

#define WISPS_FIELDS_PendingIntroductionsResponse(F)              \
  F(success, bool,                             required)          \
  F(pending, std::vector<PendingIntroduction>, optional)          \
  F(error,   std::string,                      optional)
WISPS_RECORD(PendingIntroductionsResponse);

#define WISPS_FIELDS_IntroductionResponse(F) \
  F(success,  bool,        required)         \
  F(relay_id, std::string, optional)         \
  F(status,   std::string, optional)         \
  F(error,    std::string, optional)
WISPS_RECORD(IntroductionResponse);

// The introduction the wisp composed, in `message`: the fields of GenericSuccessResponse, and
// `note` when no model wrote it (what it lacks, for the owner to read beside it).
#define WISPS_FIELDS_GenerateIntroductionResponse(F) \
  WISPS_FIELDS_GenericSuccessResponse(F)             \
  F(note, std::string, optional)
WISPS_RECORD(GenerateIntroductionResponse);

#define WISPS_FIELDS_EvaluateIntroductionResponse(F) \
  F(success,          bool,        required)         \
  F(recommendation,   std::string, optional)         \
  F(reasoning,        std::string, optional)         \
  F(response_message, std::string, optional)         \
  F(error,            std::string, optional)
WISPS_RECORD(EvaluateIntroductionResponse);

// Name before commitment here, the reverse of PendingIntroduction.
#define WISPS_FIELDS_AcceptIntroductionResponse(F) \
  F(success,         bool,        required)        \
  F(from_name,       std::string, optional)        \
  F(from_commitment, std::string, optional)        \
  F(error,           std::string, optional)
WISPS_RECORD(AcceptIntroductionResponse);

#define WISPS_FIELDS_Connection(F)            \
  F(commitment,  std::string, required)       \
  F(name,        std::string, required)       \
  F(accepted_at, std::string, required) /* date-time text */
WISPS_RECORD(Connection);

#define WISPS_FIELDS_ConnectionsResponse(F)                    \
  F(success,     bool,                    required)            \
  F(connections, std::vector<Connection>, optional)            \
  F(error,       std::string,             optional)
WISPS_RECORD(ConnectionsResponse);

#define WISPS_FIELDS_NftAuthResponse(F)             \
  F(success,          bool,         required)       \
  F(authenticated,    bool,         optional)       \
  F(wisp_id,          std::string,  optional)       \
  F(public_key,       std::string,  optional)       \
  F(category_id,      std::string,  optional)       \
  F(nft_verified,     bool,         optional)       \
  F(token,            std::string,  optional)       \
  F(token_expires_at, std::int64_t, optional)       \
  F(error,            std::string,  optional)
WISPS_RECORD(NftAuthResponse);

#define WISPS_FIELDS_NftAuthStatusResponse(F)  \
  F(success,          bool,        required)   \
  F(wisp_id,          std::string, optional)   \
  F(registered,       bool,        optional)   \
  F(can_authenticate, bool,        optional)   \
  F(has_nft,          bool,        optional)   \
  F(category_id,      std::string, optional)   \
  F(error,            std::string, optional)
WISPS_RECORD(NftAuthStatusResponse);

// Unlike NftAuthResponse: `expires_at`, and `wisp_id` after the token fields.
#define WISPS_FIELDS_TokenRefreshResponse(F)  \
  F(success,    bool,         required)       \
  F(token,      std::string,  optional)       \
  F(expires_at, std::int64_t, optional)       \
  F(wisp_id,    std::string,  optional)       \
  F(error,      std::string,  optional)
WISPS_RECORD(TokenRefreshResponse);

}  // namespace wisps::records
