#pragma once
// Answers of the relationship commands other than clearance: a wisp's relationships and a
// relationship's timeline, tags, trait definitions, difficulty and its presets, and the trust
// personality.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/record.hpp"
#include "records/relationship.hpp"

namespace wisps::records {

// All relationships of one wisp; `stats` is passed on unread (null is a value, only absence fails).
#define WISPS_FIELDS_RelationshipResponse(F)                 \
  F(success,       bool,                      required)      \
  F(relationships, std::vector<Relationship>, required)      \
  F(stats,         nlohmann::json,            required)      \
  F(error,         std::string,               optional)
WISPS_RECORD(RelationshipResponse);

// One recorded state of a relationship.
#define WISPS_FIELDS_TimelineDataPoint(F)          \
  F(block_number,  std::uint64_t, required)        \
  F(timestamp,     std::uint64_t, required)        \
  F(trust,         float,         required)        \
  F(compatibility, float,         required)        \
  F(friendship,    float,         required)        \
  F(affection,     float,         required)
WISPS_RECORD(TimelineDataPoint);

#define WISPS_FIELDS_TimelineResponse(F)                   \
  F(success,  bool,                           required)    \
  F(timeline, std::vector<TimelineDataPoint>, required)    \
  F(error,    std::string,                    optional)
WISPS_RECORD(TimelineResponse);

// A tag that can be set on a relationship.
#define WISPS_FIELDS_TagData(F)               \
  F(name,        std::string, required)       \
  F(description, std::string, required)       \
  F(icon,        std::string, required)       \
  F(color,       std::string, required)       \
  F(is_default,  bool,        required)
WISPS_RECORD(TagData);

#define WISPS_FIELDS_TagsResponse(F)          \
  F(success, bool,             required)      \
  F(tags,    TextMap<TagData>, optional)      \
  F(error,   std::string,      optional)
WISPS_RECORD(TagsResponse);

// Adding or removing one tag: the relationship's tags afterwards.
#define WISPS_FIELDS_TagUpdateResponse(F)               \
  F(success, bool,                     required)        \
  F(tags,    std::vector<std::string>, optional)        \
  F(removed, bool,                     optional)        \
  F(error,   std::string,              optional)
WISPS_RECORD(TagUpdateResponse);

#define WISPS_FIELDS_TraitDefinitionData(F)   \
  F(name,        std::string, required)       \
  F(category,    std::string, required)       \
  F(description, std::string, required)       \
  F(icon,        std::string, required)       \
  F(color,       std::string, required)       \
  F(polarity,    std::string, required)       \
  F(is_warning,  bool,        defaulted)
WISPS_RECORD(TraitDefinitionData);

#define WISPS_FIELDS_TraitsResponse(F)                    \
  F(success, bool,                         required)      \
  F(traits,  TextMap<TraitDefinitionData>, optional)      \
  F(error,   std::string,                  optional)
WISPS_RECORD(TraitsResponse);

// The user's relationship difficulty ("quick", "normal", "long", "extreme").
#define WISPS_FIELDS_RelationshipSettingsResponse(F) \
  F(difficulty,  std::string, required)              \
  F(description, std::string, required)
WISPS_RECORD(RelationshipSettingsResponse);

// Interactions needed to reach each stage.
#define WISPS_FIELDS_MinInteractionsMap(F)      \
  F(acquaintance, std::int32_t, required)       \
  F(friend_,      std::int32_t, required)       \
  F(close_friend, std::int32_t, required)       \
  F(best_friend,  std::int32_t, required)
WISPS_RECORD(MinInteractionsMap);

// One difficulty preset; get_difficulty_presets answers a TextMap<DifficultyPreset>.
#define WISPS_FIELDS_DifficultyPreset(F)                     \
  F(name,             std::string,        required)          \
  F(description,      std::string,        required)          \
  F(min_interactions, MinInteractionsMap, required)
WISPS_RECORD(DifficultyPreset);

// "cautious", "balanced", "social" or "analytical".
#define WISPS_FIELDS_TrustPersonalityResponse(F) F(trust_profile, std::string, required)
WISPS_RECORD(TrustPersonalityResponse);

}  // namespace wisps::records
