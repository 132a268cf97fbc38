// Model catalogue, API-key and model-policy records.

#include <gtest/gtest.h>

#include "records/model_policy.hpp"
#include "records/models.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

using testing::expect_cases;
using testing::from_value;

// Each row is parsed to a JSON value first and then read as a record, so an error here comes from
// the record's rules and not from JSON syntax. A choice may be an object or a positional array:
// `["n", "N", "d"]` fills value, label and description in that order, and both forms are written
// back as objects. A missing description becomes null, while a missing label fails the whole
// catalogue.
TEST(ModelRecords, Catalogue) {
  expect_cases(from_value<AvailableModelsResponse>, {
      {R"({"providers": [], "models": {}, "defaults": {}})", R"(ok {"providers":[],"models":{},"defaults":{}})"},
      {R"({"providers": [["openai", "OpenAI"]], "models": {"openai": [{"value": "m", "label": "M"}, ["n", "N", "d"]]},
          "defaults": {"openai": "m"}})",
       R"(ok {"providers":[{"value":"openai","label":"OpenAI"}],"models":{"openai":[{"value":"m","label":"M",)"
       R"("description":null},{"value":"n","label":"N","description":"d"}]},"defaults":{"openai":"m"}})"},
      {R"({"providers": [], "models": {}})", "error missing field `defaults`"},
      {R"({"providers": [], "models": {}, "defaults": []})", "error invalid type: sequence, expected a map"},
      {R"({"providers": [], "models": {}, "defaults": {"openai": null}})", "error invalid type: null, expected a string"},
      {R"({"providers": [], "models": {"openai": {}}, "defaults": {}})", "error invalid type: map, expected a sequence"},
      {R"({"providers": [], "models": {"openai": [{"value": "m"}]}, "defaults": {}})", "error missing field `label`"},
  });
}

// An absent `error` is written as null, but `success` has no default, so an answer that carries
// nothing but an error text is refused.
TEST(ModelRecords, Keys) {
  expect_cases(from_value<APIKeyResponse>, {
      {R"({"success": true})", R"(ok {"success":true,"error":null})"},
      {R"({"error": "x"})", "error missing field `success`"},
  });
  // The outer array is the record in positional form and the inner one is its single `providers`
  // list. `[]` is therefore a record with no values, not an empty list of providers, and fails
  // with length 0.
  expect_cases(from_value<ConfiguredKeysResponse>, {
      {R"([["openai", "pinata_jwt"]])", R"(ok {"providers":["openai","pinata_jwt"]})"},
      {"[]", "error invalid length 0, expected struct ConfiguredKeysResponse with 1 element"},
  });
  // `details` takes free-form JSON, including null. Its object keys come back sorted, `body`
  // before `status`, because nlohmann's default object is an ordered map.
  expect_cases(from_value<ValidationResponse>, {
      {R"({"valid": false, "message": "bad key", "details": {"status": 401, "body": [1]}})",
       R"(ok {"valid":false,"message":"bad key","details":{"body":[1],"status":401}})"},
      {R"({"valid": true, "message": "ok", "details": null})", R"(ok {"valid":true,"message":"ok","details":null})"},
  });
  // No read is involved: a record built in code with `models` unset must still write an empty
  // list, not null.
  EXPECT_EQ(write(OllamaStatusResponse{.running = false}), R"({"running":false,"models":[]})");
}

TEST(ModelPolicyRecords, MissingFieldsTakeTheirDefaults) {
  // Flags fall back to false, pools and the preference map to empty, and optional texts to null.
  EXPECT_EQ(from_value<ModelPreferencesResponse>("{}"),
            R"(ok {"success":false,"preferences":{},"current_model":null,"current_override":null,)"
            R"("genesis_model":null,"model_locked":false,"locked_to":null,"revolver_mode":false,)"
            R"("revolver_mode_pool":[],"autonomous_mode":false,"autonomous_mode_pool":[],"error":null})");
  EXPECT_EQ(from_value<ModelLockResponse>("{}"), R"(ok {"success":false,"locked":false,"locked_to":null,"error":null})");
  EXPECT_EQ(from_value<RevolverModeResponse>("{}"), R"(ok {"success":false,"revolver_mode":false,"error":null})");
  EXPECT_EQ(from_value<AutonomousModeResponse>("{}"), R"(ok {"success":false,"enabled":false,"error":null})");
  // Unlike the four records above, a reset answer has to state its `success`.
  EXPECT_EQ(from_value<ResetModelResponse>("{}"), "error missing field `success`");

  // The two pools share their fields; only texts that name the record differ.
  const char* pool = R"({"success": true, "pool": ["a", "b"]})";
  EXPECT_EQ(from_value<RevolverModePoolResponse>(pool), from_value<AutonomousModePoolResponse>(pool));
  // The length named is the position where reading stopped, which need not be the size of the
  // input. `success` and `pool` have defaults, so `[]` gets past positions 0 and 1 and fails at
  // position 2, the third field, which has none.
  EXPECT_EQ(from_value<RevolverModePoolResponse>("[]"), "error invalid length 2, expected struct RevolverModePoolResponse with 3 elements");
  EXPECT_EQ(from_value<AutonomousModePoolResponse>("5"), "error invalid type: integer `5`, expected struct AutonomousModePoolResponse");
}

TEST(ModelPolicyRecords, DefaultsCoverOnlyAbsentKeysAndShortArrays) {
  // An explicit null is a value of the wrong type, so it does not bring in the default. In array
  // form `[]` passes `success` and `preferences` by default and stops at `current_model`, position
  // 2; the row with eleven values lacks the final `error`.
  expect_cases(from_value<ModelPreferencesResponse>, {
      {R"({"revolver_mode_pool": null})", "error invalid type: null, expected a sequence"},
      {R"({"preferences": null})", "error invalid type: null, expected a map"},
      {R"({"model_locked": null})", "error invalid type: null, expected a boolean"},
      {R"({"preferences": {"chat": {"reason": "fast"}}})", "error missing field `model`"},
      {R"({"preferences": {"chat": {"model": "m", "set_at": -1}}})", "error invalid value: integer `-1`, expected u64"},
      {R"({"preferences": {"chat": {"model": "m", "set_at": 5.0}}})", "error invalid type: floating point `5.0`, expected u64"},
      {R"({"preferences": {"chat": ["m", null, 7]}, "success": true})",
       R"(ok {"success":true,"preferences":{"chat":{"model":"m","reason":null,"set_at":7}},"current_model":null,)"
       R"("current_override":null,"genesis_model":null,"model_locked":false,"locked_to":null,"revolver_mode":false,)"
       R"("revolver_mode_pool":[],"autonomous_mode":false,"autonomous_mode_pool":[],"error":null})"},
      {"[]", "error invalid length 2, expected struct ModelPreferencesResponse with 12 elements"},
      {"[true, {}, null, null, null, false, null, false, [], false, []]",
       "error invalid length 11, expected struct ModelPreferencesResponse with 12 elements"},
  });
  // An object may omit `locked_to` and `error`, but an array may not: the first row stops at
  // position 2, the second at position 3.
  expect_cases(from_value<ModelLockResponse>, {
      {"[true, true]", "error invalid length 2, expected struct ModelLockResponse with 4 elements"},
      {R"([true, true, "m"])", "error invalid length 3, expected struct ModelLockResponse with 4 elements"},
  });
}

}  // namespace
}  // namespace wisps::records
