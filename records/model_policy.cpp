/*
 * Defines spec() for the model policy records; AutonomousModePoolResponse reuses the revolver
 * pool's rows, yet they bind to its own members through `Self`.
 */
#include "records/model_policy.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(ModelPreferenceData)
WISPS_RECORD_SPEC(ModelPreferencesResponse)
WISPS_RECORD_SPEC(ModelLockResponse)
WISPS_RECORD_SPEC(RevolverModeResponse)
WISPS_RECORD_SPEC(AutonomousModeResponse)
WISPS_RECORD_SPEC(RevolverModePoolResponse)
WISPS_RECORD_SPEC(AutonomousModePoolResponse)
WISPS_RECORD_SPEC(ResetModelResponse)

}  // namespace wisps::records
