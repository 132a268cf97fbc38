/*
 * Invokes the spec macro once for each chat, image and preferences record of the header.
 */
#include "records/conversation.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(ChatResponse)
WISPS_RECORD_SPEC(SaveImageResponse)
WISPS_RECORD_SPEC(AnalyzeImageResponse)
WISPS_RECORD_SPEC(BlockPreferencesResponse)

}  // namespace wisps::records
