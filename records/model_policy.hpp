#pragma once
// A wisp's model policy: preferred models per task type, current and creation model, the lock
// to one model, revolver and autonomous modes with their pools, and the reset to the creation
// model. Most of these answers tolerate any missing field: booleans, lists and maps default
// and `success` itself reads as false when absent.

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.hpp"

namespace wisps::records {

#define WISPS_FIELDS_ModelPreferenceData(F)   \
  F(model,  std::string,   required)          \
  F(reason, std::string,   optional)          \
  F(set_at, std::uint64_t, optional)
WISPS_RECORD(ModelPreferenceData);

#define WISPS_FIELDS_ModelPreferencesResponse(F)                                \
  F(success,              bool,                         defaulted)             \
  F(preferences,          TextMap<ModelPreferenceData>, defaulted) /* by task type */ \
  F(current_model,        std::string,                  optional)              \
  F(current_override,     std::string,                  optional)              \
  F(genesis_model,        std::string,                  optional)              \
  F(model_locked,         bool,                         defaulted)             \
  F(locked_to,            std::string,                  optional)              \
  F(revolver_mode,        bool,                         defaulted)             \
  F(revolver_mode_pool,   std::vector<std::string>,     defaulted)             \
  F(autonomous_mode,      bool,                         defaulted)             \
  F(autonomous_mode_pool, std::vector<std::string>,     defaulted)             \
  F(error,                std::string,                  optional)
WISPS_RECORD(ModelPreferencesResponse);

#define WISPS_FIELDS_ModelLockResponse(F)  \
  F(success,   bool,        defaulted)     \
  F(locked,    bool,        defaulted)     \
  F(locked_to, std::string, optional)      \
  F(error,     std::string, optional)
WISPS_RECORD(ModelLockResponse);

#define WISPS_FIELDS_RevolverModeResponse(F) \
  F(success,       bool,        defaulted)   \
  F(revolver_mode, bool,        defaulted)   \
  F(error,         std::string, optional)
WISPS_RECORD(RevolverModeResponse);

#define WISPS_FIELDS_AutonomousModeResponse(F) \
  F(success, bool,        defaulted)           \
  F(enabled, bool,        defaulted)           \
  F(error,   std::string, optional)
WISPS_RECORD(AutonomousModeResponse);

#define WISPS_FIELDS_RevolverModePoolResponse(F)        \
  F(success, bool,                     defaulted)       \
  F(pool,    std::vector<std::string>, defaulted)       \
  F(error,   std::string,              optional)
WISPS_RECORD(RevolverModePoolResponse);

// The same fields as the revolver pool, under its own name.
#define WISPS_FIELDS_AutonomousModePoolResponse(F) WISPS_FIELDS_RevolverModePoolResponse(F)
WISPS_RECORD(AutonomousModePoolResponse);

#define WISPS_FIELDS_ResetModelResponse(F)   \
  F(success,       bool,        required)    \
  F(genesis_model, std::string, optional)    \
  F(error,         std::string, optional)
WISPS_RECORD(ResetModelResponse);

}  // namespace wisps::records
