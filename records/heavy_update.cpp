/*
 * Expands WISPS_RECORD_SPEC once for each record the header declares.
 */
#include "records/heavy_update.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(HeavyUpdateInfo)
WISPS_RECORD_SPEC(HeavyUpdateProgress)

}  // namespace wisps::records
