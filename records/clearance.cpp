/*
 * Invokes the spec macro once for each record its header declares, nested ones included; a record
 * added there needs its own line here.
 */
#include "records/clearance.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(ClearanceProfileData)
WISPS_RECORD_SPEC(ClearanceProfilesResponse)
WISPS_RECORD_SPEC(ClearanceRequestData)
WISPS_RECORD_SPEC(ClearanceRequestResponse)
WISPS_RECORD_SPEC(ClearanceRequestsResponse)
WISPS_RECORD_SPEC(SetClearanceResponse)
WISPS_RECORD_SPEC(ClearanceSuggestionResponse)
WISPS_RECORD_SPEC(AuditLogResponse)
WISPS_RECORD_SPEC(OwnerInfoResponse)

}  // namespace wisps::records
