#include "commands/models/models.hpp"

#include "commands/roles.hpp"
#include "records/models.hpp"

namespace wisps::commands::models {

namespace {
const Text provider = Text("provider");
const Text api_key = Text("apiKey").secret("api_key");
}  // namespace

void register_commands(Registry& registry) {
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
}

}  // namespace wisps::commands::models
