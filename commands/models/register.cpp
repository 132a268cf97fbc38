#include "commands/models/models.hpp"

#include "commands/row.hpp"
#include "records/models.hpp"

namespace wisps::commands::models {

void register_commands(Registry& registry) {
  // Limited per provider: the keys typed at account creation are saved one right after another.
  registry.add(make_command(Row("save_api_key", {text("userId"), text("provider"), text("apiKey"), text("password")})
                                .throttle("save_api_key", "provider")
                                .check_id("userId", "user_id")
                                .call("save-api-key", {arg("userId"), arg("provider")},
                                      {secret("password", "password"), secret("api_key", "apiKey")})
                                .answer(as<records::APIKeyResponse>())));

  registry.add(make_command(Row("validate_api_key", {text("userId"), text("provider"), text("apiKey"), opt_text("password")})
                                .check_id("userId", "user_id")
                                .call("validate-api-key", {arg("userId"), arg("provider")},
                                      {secret("api_key", "apiKey"), secret("password", "password")})
                                .answer(as<records::ValidationResponse>())
                                .repeatable()));

  registry.add(make_command(Row("delete_api_key", {text("userId"), text("provider"), text("password")})
                                .check_id("userId", "user_id")
                                .call("delete-api-key", {arg("userId"), arg("provider")}, {secret("password", "password")})
                                .answer(as<records::APIKeyResponse>())));

  registry.add(make_command(Row("get_configured_api_keys", {text("userId"), text("password")})
                                .check_id("userId", "user_id")
                                .call("get-configured-api-keys", {arg("userId")}, {secret("password", "password")})
                                .answer(as<records::ConfiguredKeysResponse>())
                                .repeatable()));
}

}  // namespace wisps::commands::models
