/*
 * Defines spec() for the lifecycle and backup records; ImportAccountBackupResponse gets six fields
 * but an array form of five, `held_elsewhere` being an extension.
 */
#include "records/lifecycle.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(PrepareWispMintResponse)
WISPS_RECORD_SPEC(CleanupIncompleteWispsResponse)
WISPS_RECORD_SPEC(ExportWispResponse)
WISPS_RECORD_SPEC(ImportWispResponse)
WISPS_RECORD_SPEC(UploadAvatarToIpfsResponse)
WISPS_RECORD_SPEC(ExportAccountBackupResponse)
WISPS_RECORD_SPEC(WispHeldElsewhere)
WISPS_RECORD_SPEC(ImportAccountBackupResponse)

}  // namespace wisps::records
