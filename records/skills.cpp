/*
 * Pairs the skill document's header declaration with its source-side line.
 */
#include "records/skills.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(SkillsResponse)

}  // namespace wisps::records
