#pragma once
// The catalogue of AI providers and models, the API-key answers, and the local model server's
// status (built by the application, only written).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/record.hpp"

namespace wisps::records {

#define WISPS_FIELDS_ProviderInfo(F) \
  F(value, std::string, required)    \
  F(label, std::string, required)
WISPS_RECORD(ProviderInfo);

#define WISPS_FIELDS_ModelInfo(F)           \
  F(value,       std::string, required)     \
  F(label,       std::string, required)     \
  F(description, std::string, optional)
WISPS_RECORD(ModelInfo);

// `models` and `defaults` are keyed by the provider's `value`.
#define WISPS_FIELDS_AvailableModelsResponse(F)                        \
  F(providers, std::vector<ProviderInfo>,         required)            \
  F(models,    TextMap<std::vector<ModelInfo>>,   required)            \
  F(defaults,  TextMap<std::string>,              required)
WISPS_RECORD(AvailableModelsResponse);

// Storing or deleting one provider's API key.
#define WISPS_FIELDS_APIKeyResponse(F) \
  F(success, bool,        required)    \
  F(error,   std::string, optional)
WISPS_RECORD(APIKeyResponse);

// Names with a stored key: providers and other services ("pinata_jwt").
#define WISPS_FIELDS_ConfiguredKeysResponse(F) F(providers, std::vector<std::string>, required)
WISPS_RECORD(ConfiguredKeysResponse);

// Testing one API key with its provider; `details` is passed on unread.
#define WISPS_FIELDS_ValidationResponse(F)      \
  F(valid,   bool,           required)          \
  F(message, std::string,    required)          \
  F(details, nlohmann::json, optional)
WISPS_RECORD(ValidationResponse);

#define WISPS_FIELDS_OllamaStatusResponse(F)       \
  F(running, bool,                     required)   \
  F(models,  std::vector<std::string>, required)
WISPS_RECORD(OllamaStatusResponse);

}  // namespace wisps::records
