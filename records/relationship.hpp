#pragma once
// One relationship of a wisp with a person or another wisp: trust, 29 scored dimensions (the
// last ten negative), counters, contact times, the clearance the other party holds, and tags.
// Read only as an element of RelationshipResponse::relationships.

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.hpp"

namespace wisps::records {

// One trait the wisp detected in the other party, as the relationship cards show it. Every
// field is optional so that an incomplete score never costs the whole relationship list.
#define WISPS_FIELDS_TraitScore(F)                                            \
  F(score,          float,         optional) /* percent */                    \
  F(is_confident,   bool,          optional)                                  \
  F(evidence_count, std::uint32_t, optional)                                  \
  F(first_detected, std::uint64_t, optional) /* seconds since the epoch */    \
  F(volatility,     float,         optional) /* percent */                    \
  F(source,         std::string,   optional) /* "ai_direct", "both", ... */   \
  F(trend,          std::string,   optional) /* "rising", "falling", ... */
WISPS_RECORD(TraitScore);

// Scores are 0..100 as the backend keeps them; the record neither checks nor changes them.
// The last five rows are ours, beyond the backend's documented record (see `extension`).
#define WISPS_FIELDS_Relationship(F)                                                  \
  F(entity_id,                     std::string,              required)               \
  F(entity_name,                   std::string,              required)               \
  F(entity_type,                   std::string,              required) /* human, wisp */ \
  F(status,                        std::string,              required)               \
  F(trust,                         float,                    required)               \
  F(has_met,                       bool,                     required)               \
  F(is_best_friend,                bool,                     required)               \
  F(honesty,                       float,                    required)               \
  F(reliability,                   float,                    required)               \
  F(support,                       float,                    required)               \
  F(loyalty,                       float,                    required)               \
  F(respect,                       float,                    required)               \
  F(friendship,                    float,                    required)               \
  F(affection,                     float,                    required)               \
  F(engagement,                    float,                    required)               \
  F(depth,                         float,                    required)               \
  F(humor,                         float,                    required)               \
  F(understanding,                 float,                    required)               \
  F(compatibility,                 float,                    required)               \
  F(admiration,                    float,                    required)               \
  F(warmth,                        float,                    required)               \
  F(openness,                      float,                    required)               \
  F(patience,                      float,                    required)               \
  F(empowerment,                   float,                    required)               \
  F(responsiveness,                float,                    required)               \
  F(expertise,                     float,                    required)               \
  F(antagonism,                    float,                    required)               \
  F(resentment,                    float,                    required)               \
  F(annoyance,                     float,                    required)               \
  F(distrust,                      float,                    required)               \
  F(rivalry,                       float,                    required)               \
  F(tension,                       float,                    required)               \
  F(condescension,                 float,                    required)               \
  F(manipulation,                  float,                    required)               \
  F(dismissiveness,                float,                    required)               \
  F(betrayal,                      float,                    required)               \
  F(messages_sent,                 std::uint32_t,            required)               \
  F(messages_received,             std::uint32_t,            required)               \
  F(collaborations_successful,     std::uint32_t,            required)               \
  F(collaborations_failed,         std::uint32_t,            required)               \
  F(first_contact,                 std::uint64_t,            optional)               \
  F(last_interaction,              std::uint64_t,            optional)               \
  F(days_known,                    std::uint32_t,            required)               \
  F(clearance_profile,             std::string,              required)               \
  F(clearance_categories,          std::vector<std::string>, required)               \
  F(clearance_expires_at,          std::uint64_t,            optional)               \
  F(clearance_field_grants,        std::vector<std::string>, defaulted)              \
  F(clearance_field_denials,       std::vector<std::string>, defaulted)              \
  F(tags,                          std::vector<std::string>, defaulted)              \
  F(trait_scores,                  TextMap<TraitScore>,      extension)              \
  F(manual_trait_overrides,        TextMap<bool>,            extension) /* false hides */ \
  F(interaction_frequency_per_day, double,                   extension)              \
  F(response_time_avg,             double,                   extension) /* seconds */ \
  F(communication_style,           std::string,              extension)
WISPS_RECORD(Relationship);

}  // namespace wisps::records
