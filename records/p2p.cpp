/*
 * Defines spec() for the peer-to-peer records, whose readers and writer need it.
 */
#include "records/p2p.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(P2PSessionResponse)
WISPS_RECORD_SPEC(P2PSessionsResponse)
WISPS_RECORD_SPEC(ProcessP2PMessageResponse)

}  // namespace wisps::records
