#pragma once
// Answers of the clearance and owner-information commands: clearance profiles, the clearance of
// one entity, suggestions, requests for clearance and their decisions, the audit log, and what
// a wisp holds about its owner. `owner_info`, `summary` and the audit entries are passed on
// unread.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/record.hpp"

namespace wisps::records {

// How much of the owner's information a wisp may share with an entity of this profile.
#define WISPS_FIELDS_ClearanceProfileData(F)                 \
  F(name,            std::string,              required)     \
  F(level,           std::int32_t,             required)     \
  F(description,     std::string,              required)     \
  F(categories,      std::vector<std::string>, required)     \
  F(fields,          std::vector<std::string>, required)     \
  F(excluded_fields, std::vector<std::string>, required)     \
  F(icon,            std::string,              required)     \
  F(color,           std::string,              required)
WISPS_RECORD(ClearanceProfileData);

#define WISPS_FIELDS_ClearanceProfilesResponse(F)                     \
  F(success,              bool,                          required)    \
  F(profiles,             TextMap<ClearanceProfileData>, optional)    \
  F(auto_suggest_enabled, bool,                          optional)    \
  F(error,                std::string,                   optional)
WISPS_RECORD(ClearanceProfilesResponse);

// One request by an entity to be given clearance; `requested_level` is text on the wire.
#define WISPS_FIELDS_ClearanceRequestData(F)                      \
  F(request_id,           std::string,              required)     \
  F(requester_id,         std::string,              required)     \
  F(requester_name,       std::string,              required)     \
  F(requested_level,      std::string,              required)     \
  F(requested_categories, std::vector<std::string>, required)     \
  F(reason,               std::string,              optional)     \
  F(status,               std::string,              required)     \
  F(created_at,           std::uint64_t,            required)     \
  F(expires_at,           std::uint64_t,            required)     \
  F(resolved_at,          std::uint64_t,            optional)     \
  F(resolved_by,          std::string,              optional)     \
  F(denial_reason,        std::string,              optional)
WISPS_RECORD(ClearanceRequestData);

// The request after it was approved or denied.
#define WISPS_FIELDS_ClearanceRequestResponse(F)           \
  F(success, bool,                 required)               \
  F(request, ClearanceRequestData, optional)               \
  F(error,   std::string,          optional)
WISPS_RECORD(ClearanceRequestResponse);

// The pending requests; unlike the other answers here `requests` is required.
#define WISPS_FIELDS_ClearanceRequestsResponse(F)                      \
  F(success,  bool,                              required)             \
  F(requests, std::vector<ClearanceRequestData>, required)             \
  F(error,    std::string,                       optional)
WISPS_RECORD(ClearanceRequestsResponse);

#define WISPS_FIELDS_SetClearanceResponse(F)                     \
  F(success,           bool,                     required)       \
  F(clearance_profile, std::string,              optional)       \
  F(field_grants,      std::vector<std::string>, optional)       \
  F(field_denials,     std::vector<std::string>, optional)       \
  F(error,             std::string,              optional)
WISPS_RECORD(SetClearanceResponse);

#define WISPS_FIELDS_ClearanceSuggestionResponse(F)     \
  F(success,           bool,        required)           \
  F(current_profile,   std::string, optional)           \
  F(suggested_profile, std::string, optional)           \
  F(reason,            std::string, optional)           \
  F(error,             std::string, optional)
WISPS_RECORD(ClearanceSuggestionResponse);

#define WISPS_FIELDS_AuditLogResponse(F)                      \
  F(success, bool,                        required)           \
  F(entries, std::vector<nlohmann::json>, optional)           \
  F(count,   std::int32_t,                optional)           \
  F(error,   std::string,                 optional)
WISPS_RECORD(AuditLogResponse);

#define WISPS_FIELDS_OwnerInfoResponse(F)             \
  F(success,    bool,           required)             \
  F(owner_info, nlohmann::json, optional)             \
  F(summary,    nlohmann::json, optional)             \
  F(error,      std::string,    optional)
WISPS_RECORD(OwnerInfoResponse);

}  // namespace wisps::records
