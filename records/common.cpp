/*
 * Invokes the spec macro for the one record its header declares.
 */
#include "records/common.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(GenericSuccessResponse)

}  // namespace wisps::records
