#include "commands/models/models.hpp"

#include "commands/models/model_server.hpp"
#include "commands/roles.hpp"
#include "records/common.hpp"
#include "records/model_policy.hpp"
#include "records/models.hpp"

namespace wisps::commands::models {

namespace {
const Text provider = Text("provider");
const Text api_key = Text("apiKey").secret("api_key");
// Pools travel as one compact JSON array of texts, in the order given.
const Param<std::vector<std::string>> pool = Param<std::vector<std::string>>("pool");
// A configuration document: a JSON object as text, merged by the backend into the stored one.
const Text config_json = Text("configJson");
}  // namespace

void register_commands(Registry& registry) {
  registry.add(Row("get_available_models")
                   .call("get-available-models")
                   .answer(as<records::AvailableModelsResponse>())
                   .repeatable());

  // --- a wisp's model policy
  registry.add(Row("get_model_preferences", user_id, wisp_id, password)
                   .call("get-model-preferences")
                   .answer(as<records::ModelPreferencesResponse>())
                   .repeatable());
  registry.add(Row("clear_model_preferences", user_id, wisp_id, Opt<std::string>("taskType"))
                   .call("clear-model-preferences")
                   .answer(as<records::GenericSuccessResponse>()));
  // Always four arguments: a released lock sends an empty model name.
  registry.add(Row("set_model_lock", user_id, wisp_id, Param<bool>("locked"), Opt<std::string>("modelName").in_place(),
                   password)
                   .call("set-model-lock")
                   .answer(as<records::ModelLockResponse>()));
  registry.add(Row("reset_model_to_genesis", user_id, wisp_id)
                   .call("reset-model-to-genesis")
                   .answer(as<records::ResetModelResponse>()));

  registry.add(Row("set_revolver_mode", user_id, wisp_id, Param<bool>("enabled"), password)
                   .call("set-revolver-mode")
                   .answer(as<records::RevolverModeResponse>()));
  registry.add(Row("set_revolver_mode_pool", user_id, wisp_id, pool, password)
                   .call("set-revolver-mode-pool")
                   .answer(as<records::RevolverModePoolResponse>()));
  registry.add(Row("get_revolver_mode_pool", user_id, wisp_id)
                   .call("get-revolver-mode-pool")
                   .answer(as<records::RevolverModePoolResponse>())
                   .repeatable());
  registry.add(Row("set_autonomous_mode", user_id, wisp_id, Param<bool>("enabled"), password)
                   .call("set-autonomous-mode")
                   .answer(as<records::AutonomousModeResponse>()));
  registry.add(Row("set_autonomous_mode_pool", user_id, wisp_id, pool, password)
                   .call("set-autonomous-mode-pool")
                   .answer(as<records::AutonomousModePoolResponse>()));
  registry.add(Row("get_autonomous_mode_pool", user_id, wisp_id)
                   .call("get-autonomous-mode-pool")
                   .answer(as<records::AutonomousModePoolResponse>())
                   .repeatable());

  // --- API keys
  // Limited per provider: the keys typed at account creation are saved one right after another.
  registry.add(Row("save_api_key", user_id, provider, api_key, password)
                   .throttle_per(provider)
                   .call("save-api-key")
                   .answer(as<records::APIKeyResponse>()));

  registry.add(Row("validate_api_key", user_id, provider, api_key, password.optional())
                   .call("validate-api-key")
                   .answer(as<records::ValidationResponse>())
                   .repeatable());

  registry.add(Row("delete_api_key", user_id, provider, password)
                   .call("delete-api-key")
                   .answer(as<records::APIKeyResponse>()));

  registry.add(Row("get_configured_api_keys", user_id, password)
                   .call("get-configured-api-keys")
                   .answer(as<records::ConfiguredKeysResponse>())
                   .repeatable());

  // --- memory recall and decision documents, passed through
  registry.add(Row("get_memory_config", user_id).call("get-memory-config").repeatable());
  registry.add(Row("update_memory_config", user_id, config_json).call("update-memory-config"));
  registry.add(Row("get_decision_config", user_id).call("get-decision-config").repeatable());
  registry.add(Row("update_decision_config", user_id, config_json).call("update-decision-config"));

  // --- onboarding
  registry.add(Row("get_onboarding_preferences", user_id).call("get-onboarding-preferences").repeatable());
  registry.add(Row("mark_tutorial_seen", user_id, Text("tabName")).call("mark-tutorial-seen"));
  registry.add(Row("reset_tutorial", user_id, Text("tabName")).call("reset-tutorial"));
  registry.add(Row("reset_all_tutorials", user_id).call("reset-all-tutorials"));
  registry.add(Row("update_show_tutorials", user_id, Param<bool>("show")).call("update-show-tutorials"));

  // --- local voice-model files. A re-download takes minutes: the backend starts it and answers at
  // once, and the check reports how it goes, so no call outlives the bridge's time-out. The user
  // id goes on unchecked: the backend owns those files.
  registry.add(Row("check_local_tts_models", unchecked_user_id).call("check-local-tts-models").repeatable());
  registry.add(Row("update_local_tts_models", unchecked_user_id).call("update-local-tts-models"));

  register_model_server_commands(registry);
}

}  // namespace wisps::commands::models
