/*
 * Builds the catalogue, key and status records' specs as compile-time constants, so they need no
 * start-up initialisation.
 */
#include "records/models.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

WISPS_RECORD_SPEC(ProviderInfo)
WISPS_RECORD_SPEC(ModelInfo)
WISPS_RECORD_SPEC(AvailableModelsResponse)
WISPS_RECORD_SPEC(APIKeyResponse)
WISPS_RECORD_SPEC(ConfiguredKeysResponse)
WISPS_RECORD_SPEC(ValidationResponse)
WISPS_RECORD_SPEC(OllamaStatusResponse)

}  // namespace wisps::records
