#pragma once
// A wisp's skill document as the backend keeps it. `skills` must be a list (or null); its
// elements and `summary` are passed on unread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/record.hpp"

namespace wisps::records {

#define WISPS_FIELDS_SkillsResponse(F)                             \
  F(success,      bool,                        required)           \
  F(wisp_id,      std::string,                 optional)           \
  F(skills,       std::vector<nlohmann::json>, optional)           \
  F(last_updated, std::string,                 optional)           \
  F(summary,      nlohmann::json,              optional)           \
  F(error,        std::string,                 optional)
WISPS_RECORD(SkillsResponse);

}  // namespace wisps::records
