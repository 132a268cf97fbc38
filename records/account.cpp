/*
 * Invokes the spec macro once for each record that the header declares.
 */
#include "records/account.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(AuthResponse)
WISPS_RECORD_SPEC(CreateAccountResponse)
WISPS_RECORD_SPEC(FirstRunResponse)
WISPS_RECORD_SPEC(DeleteResponse)

}  // namespace wisps::records
