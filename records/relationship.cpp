/*
 * Gives the relationship records of both headers, the list elements and the answers that carry
 * them, their one source-side line each.
 */
#include "records/relationship.hpp"

#include "records/record_impl.hpp"
#include "records/relationship_detail.hpp"

namespace wisps::records {

// Elements stand before their holders: TraitScore, then Relationship, then RelationshipResponse. A
// record added to either header needs a line here too.
WISPS_RECORD_SPEC(TraitScore)
WISPS_RECORD_SPEC(Relationship)
WISPS_RECORD_SPEC(RelationshipResponse)
WISPS_RECORD_SPEC(TimelineDataPoint)
WISPS_RECORD_SPEC(TimelineResponse)
WISPS_RECORD_SPEC(TagData)
WISPS_RECORD_SPEC(TagsResponse)
WISPS_RECORD_SPEC(TagUpdateResponse)
WISPS_RECORD_SPEC(TraitDefinitionData)
WISPS_RECORD_SPEC(TraitsResponse)
WISPS_RECORD_SPEC(RelationshipSettingsResponse)
WISPS_RECORD_SPEC(MinInteractionsMap)
WISPS_RECORD_SPEC(DifficultyPreset)
WISPS_RECORD_SPEC(TrustPersonalityResponse)

}  // namespace wisps::records
