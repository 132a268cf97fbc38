/*
 * Source-side lines for the records about online wisps, introductions, connections and network
 * authentication.
 */
#include "records/social.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

// GenericSuccessResponse has no line here, although GenerateIntroductionResponse takes over its
// field rows.
WISPS_RECORD_SPEC(OnlineWispsResponse)
WISPS_RECORD_SPEC(PendingIntroduction)
WISPS_RECORD_SPEC(PendingIntroductionsResponse)
WISPS_RECORD_SPEC(IntroductionResponse)
WISPS_RECORD_SPEC(GenerateIntroductionResponse)
WISPS_RECORD_SPEC(EvaluateIntroductionResponse)
WISPS_RECORD_SPEC(AcceptIntroductionResponse)
WISPS_RECORD_SPEC(Connection)
WISPS_RECORD_SPEC(ConnectionsResponse)
WISPS_RECORD_SPEC(NftAuthResponse)
WISPS_RECORD_SPEC(NftAuthStatusResponse)
WISPS_RECORD_SPEC(TokenRefreshResponse)

}  // namespace wisps::records
