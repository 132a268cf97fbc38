#pragma once
// Answers of the peer-to-peer operations that have a record. Participants, sessions and usage
// have the backend's shape and are passed on unread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/record.hpp"

namespace wisps::records {

#define WISPS_FIELDS_P2PSessionResponse(F)                          \
  F(success,      bool,                        required)            \
  F(session_id,   std::string,                 optional)            \
  F(participants, std::vector<nlohmann::json>, optional)            \
  F(error,        std::string,                 optional)
WISPS_RECORD(P2PSessionResponse);

#define WISPS_FIELDS_P2PSessionsResponse(F)                     \
  F(success,  bool,                        required)            \
  F(sessions, std::vector<nlohmann::json>, optional)            \
  F(error,    std::string,                 optional)
WISPS_RECORD(P2PSessionsResponse);

#define WISPS_FIELDS_ProcessP2PMessageResponse(F)   \
  F(success,    bool,           required)           \
  F(response,   std::string,    optional)           \
  F(model_used, std::string,    optional)           \
  F(usage,      nlohmann::json, optional)           \
  F(error,      std::string,    optional)
WISPS_RECORD(ProcessP2PMessageResponse);

}  // namespace wisps::records
