#include "records/common.hpp"

#include "records/record_spec.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(GenericSuccessResponse)

}  // namespace wisps::records
