/*
 * Pairs the header declaration of Wisp with its source-side line.
 */
#include "records/wisp.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(Wisp)

}  // namespace wisps::records
