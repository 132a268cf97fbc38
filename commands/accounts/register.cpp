#include <thread>

#include "bridge/execute.hpp"
#include "commands/accounts/accounts.hpp"
#include "commands/accounts/avatar.hpp"
#include "commands/accounts/first_run.hpp"
#include "commands/row.hpp"
#include "records/account.hpp"
#include "records/lifecycle.hpp"
#include "records/wisp.hpp"

namespace wisps::commands::accounts {

namespace {

using std::chrono::seconds;

// The settings both ways of creating a wisp send, in the backend's order.
std::vector<ArgItem> creation_args(bool with_user_address) {
  std::vector<ArgItem> items = {arg("userId"),
                                flag("--name", "name"),
                                flag("--genesis-prompt", "genesisPrompt"),
                                flag("--ai-provider", "aiProvider"),
                                flag("--ai-model", "aiModel"),
                                flag("--voice-model", "voiceModel"),
                                flag("--owner-pubkey", "ownerPubkey")};
  if (with_user_address) items.push_back(flag("--user-address", "userAddress"));
  items.push_back(flag("--encrypt-genesis", "encryptGenesis"));
  items.push_back(flag("--favorite-color", "favoriteColor"));
  return items;
}

// A given avatar file wins; otherwise a generated one, in a style when one is named.
void avatar_tail(const Args& args, std::vector<std::string>& out) {
  if (args.find("avatarFile")) {
    out.insert(out.end(), {"--avatar-file", args.text("avatarFile")});
  } else if (args.find("generateAvatar") && args.find("generateAvatar")->get<bool>()) {
    out.push_back("--generate-avatar");
    if (args.find("avatarStyle")) out.insert(out.end(), {"--avatar-style", args.text("avatarStyle")});
  }
}

std::vector<Param> creation_params(bool with_user_address) {
  std::vector<Param> params = {text("userId"),     text("name"),        text("genesisPrompt"), text("aiProvider"),
                               text("aiModel"),    text("voiceModel"),  text("ownerPubkey")};
  if (with_user_address) params.push_back(text("userAddress"));
  params.insert(params.end(), {text("password"), boolean("encryptGenesis"), text("favoriteColor"),
                               opt_text("avatarFile"), boolean("generateAvatar"), opt_text("avatarStyle")});
  return params;
}

// Sent after a successful sign-in so the backend loads what the user will need; nobody waits.
void start_warm_up() {
  std::thread([] { (void)bridge::sidecar_execute({"warm-up", {}, {}, std::nullopt}, nullptr); }).detach();
}

Row authenticate_row() {
  return Row("authenticate", {text("username"), text("password")})
      .check_id("username", "username")
      .call("authenticate", {arg("username")}, {secret("password", "password")})
      .answer(as<records::AuthResponse>())
      .repeatable();
}

Row create_account_row() {
  return Row("create_user_account", {text("userId"), text("password")})
      .check_id("userId", "user_id")
      .call("create-user-account", {arg("userId")}, {secret("password", "password")});
}

}  // namespace

void register_commands(Registry& registry) {
  registry.add({"check_first_run", Mode::async, Repeatable::yes,
                [](const Call&) { return written(check_first_run()); }});

  registry.add({"authenticate", Mode::async, Repeatable::yes, [row = authenticate_row()](const Call& call) {
                  require_backend_in_appimage();
                  const Prepared p = prepare(row, call);
                  const auto answer =
                      read_answer<records::AuthResponse>(execute(p.operation, p.app, row.repeat), row.operation);
                  if (answer.success) start_warm_up();
                  return written(answer);
                }});

  // A refused creation is an ordinary answer the wizard shows, not an error.
  registry.add({"create_user_account", Mode::async, Repeatable::no, [row = create_account_row()](const Call& call) {
                  const Prepared p = prepare(row, call);
                  auto result = execute_result(p.operation, p.app, row.repeat);
                  if (!result) {
                    records::CreateAccountResponse failed;
                    failed.error = "Failed to create account: " + result.error();
                    return written(failed);
                  }
                  return written(read_answer<records::CreateAccountResponse>(result.value(), row.operation));
                }});

  // The password travels so the backend can check it: no one deletes an account they cannot open.
  registry.add(make_command(Row("delete_user_account", {text("userId"), text("password")})
                                .check_id("userId", "user_id")
                                .call("delete-user-account", {arg("userId")}, {secret("password", "password")})));

  registry.add(make_command(
      Row("change_master_password", {text("userId"), text("oldPassword"), text("newPassword")})
          .check_id("userId", "user_id")
          .call("change-master-password", {arg("userId")},
                {secret("password", "oldPassword"), secret("old_password", "oldPassword"),
                 secret("new_password", "newPassword")})
          .timeout(seconds(120000))));

  registry.add(make_command(Row("migrate_user_data", {text("oldDataDir"), text("userId")})
                                .check_id("userId", "user_id")
                                .call("migrate-user-data", {arg("oldDataDir"), arg("userId")})));

  registry.add(make_command(Row("list_wisps", {text("userId"), text("password")})
                                .check_id("userId", "user_id")
                                .call("list-wisps", {arg("userId")}, {secret("password", "password")})
                                .answer(list_of<records::Wisp>())
                                .repeatable()));

  registry.add(make_command(Row("create_wisp", creation_params(false))
                                .throttle("create_wisp")
                                .check_id("userId", "user_id")
                                .call("create-wisp", creation_args(false), {secret("password", "password")})
                                .tail(avatar_tail)
                                .answer(as<records::Wisp>())));

  registry.add(make_command(Row("prepare_wisp_mint", creation_params(true))
                                .throttle("prepare_wisp_mint")
                                .check_id("userId", "user_id")
                                .call("prepare-wisp-mint", creation_args(true), {secret("password", "password")})
                                .tail(avatar_tail)
                                .answer(as<records::PrepareWispMintResponse>())));

  registry.add(make_command(Row("finalize_wisp_mint", {text("userId"), text("pendingId"), text("mintTxid"), text("password")})
                                .throttle("finalize_wisp_mint")
                                .check_id("userId", "user_id")
                                .call("finalize-wisp-mint",
                                      {arg("userId"), flag("--pending-id", "pendingId"), flag("--mint-txid", "mintTxid")},
                                      {secret("password", "password")})
                                .timeout(seconds(180))
                                .answer(as<records::Wisp>())));

  // Changing, re-picturing, deleting and resetting a wisp.
  registry.add(make_command(
      Row("update_wisp_config", {text("userId"), text("wispId"), opt_text("aiModel"), opt_text("voiceModel"),
                                 opt_text("favoriteColor"), opt_boolean("ttsEnabled"), opt_text("evaluationModel"),
                                 opt_text("password")})
          .check_id("userId", "user_id")
          .check_id("wispId", "wisp_id")
          .call("update-wisp-config",
                {arg("userId"), arg("wispId"), in_place("aiModel"), in_place("voiceModel"), in_place("favoriteColor"),
                 in_place("ttsEnabled"), in_place("evaluationModel")},
                {secret("password", "password")})));

  registry.add(make_command(Row("update_wisp_avatar", {text("userId"), text("wispId"), text("avatarPath")})
                                .check_id("userId", "user_id")
                                .check_id("wispId", "wisp_id")
                                .call("update-wisp-avatar", {arg("userId"), arg("wispId"), arg("avatarPath")})));

  registry.add({"save_cropped_avatar", Mode::async, Repeatable::no, [](const Call& call) -> Output {
                  auto path = save_cropped_avatar(call.text("base64Data"));
                  if (!path) throw CommandError(path.error());
                  return path.value();
                }});

  registry.add(make_command(Row("upload_avatar_to_ipfs", {text("userId"), text("wispId"), text("password")})
                                .check_id("userId", "user_id")
                                .check_id("wispId", "wisp_id")
                                .call("upload-avatar-to-ipfs", {arg("userId"), arg("wispId")},
                                      {secret("password", "password")})
                                .answer(as<records::UploadAvatarToIpfsResponse>())));

  registry.add(make_command(Row("delete_wisp", {text("userId"), text("wispId"), text("password"), opt_text("sweepAddress")})
                                .check_id("userId", "user_id")
                                .check_id("wispId", "wisp_id")
                                .call("delete-wisp", {arg("userId"), arg("wispId")}, {secret("password", "password")})
                                .tail([](const Args& args, std::vector<std::string>& out) {
                                  if (!args.text("sweepAddress").empty())
                                    out.insert(out.end(), {"--sweep-address", args.text("sweepAddress")});
                                })
                                .answer(as<records::DeleteResponse>())));

  registry.add(make_command(Row("reset_wisp", {text("userId"), text("wispId"), text("password")})
                                .check_id("userId", "user_id")
                                .check_id("wispId", "wisp_id")
                                .call("reset-wisp", {arg("userId"), arg("wispId")}, {secret("password", "password")})
                                .timeout(seconds(30))
                                .answer(as<records::DeleteResponse>())));

  registry.add(make_command(Row("cleanup_incomplete_wisps", {text("userId"), text("masterPassword")})
                                .check_id("userId", "user_id")
                                .call("cleanup-incomplete-wisps", {arg("userId")}, {secret("password", "masterPassword")})
                                .timeout(seconds(30))
                                .answer(as<records::CleanupIncompleteWispsResponse>("cleanup"))));

  registry.add(make_command(Row("list_pending_registrations", {text("userId")})
                                .check_id("userId", "user_id")
                                .call("list-pending-registrations", {arg("userId")})
                                .repeatable()));
}

}  // namespace wisps::commands::accounts
