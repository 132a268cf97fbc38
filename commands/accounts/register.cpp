#include "commands/accounts/accounts.hpp"
#include "commands/accounts/avatar.hpp"
#include "commands/accounts/first_run.hpp"
#include "commands/roles.hpp"
#include "records/account.hpp"
#include "records/lifecycle.hpp"
#include "records/wisp.hpp"

namespace wisps::commands::accounts {

namespace {

using std::chrono::seconds;

// What a new wisp is made of, as flags in the backend's order; the mint sends the paying address
// between these and the rest.
std::vector<ParamSpec> wisp_settings() {
  return {Text("name").flag("--name"),          Text("genesisPrompt").flag("--genesis-prompt"),
          Text("aiProvider").flag("--ai-provider"), Text("aiModel").flag("--ai-model"),
          Text("voiceModel").flag("--voice-model"), Text("ownerPubkey").flag("--owner-pubkey")};
}
std::vector<ParamSpec> wisp_finish() {
  return {password,
          Param<bool>("encryptGenesis").flag("--encrypt-genesis"),
          Text("favoriteColor").flag("--favorite-color"),
          Opt<std::string>("avatarFile").read_only().page_file(),
          Param<bool>("generateAvatar").read_only(),
          Opt<std::string>("avatarStyle").read_only()};
}

// A given avatar file wins; otherwise a generated one, in a style when one is named.
void avatar_tail(const Args& args, std::vector<std::string>& out) {
  if (args.has("avatarFile")) {
    out.insert(out.end(), {"--avatar-file", args.text("avatarFile")});
  } else if (args.get<bool>("generateAvatar").value_or(false)) {
    out.push_back("--generate-avatar");
    if (args.has("avatarStyle")) out.insert(out.end(), {"--avatar-style", args.text("avatarStyle")});
  }
}

}  // namespace

void register_commands(Registry& registry) {
  // Asked on the main loop; only a one-shot run of the backend goes to a worker.
  registry.add(Command{.name = "check_first_run",
                       .mode = Mode::worker,
                       .repeatable = Repeatable::yes,
                       .body = [](const Call& call) -> Output { return written(check_first_run(call.backend())); },
                       .later = check_first_run_later,
                       .later_on_main = true});

  registry.add(Row("authenticate", Text("username").id("username"), password)
                   .call("authenticate")
                   .repeatable()
                   .guard([](const Call&) { require_backend_in_appimage(); })
                   .outcome([](RowCall& c, Result<nlohmann::json> reply) {
                     if (!reply) throw CommandError(reply.error());
                     const auto answer = c.read<records::AuthResponse>(reply.value());
                     // The backend loads what the user will need next; nobody waits for it.
                     if (answer.success) c.call().backend().post({"warm-up", {}, {}, std::nullopt});
                     return written(answer);
                   }));

  // The page locked or signed out: the backend stops holding the password it checked at sign-in.
  registry.add(Row("forget_password").call("forget-password").repeatable());

  // A refused creation is an ordinary answer the wizard shows, not an error.
  registry.add(Row("create_user_account", user_id, password)
                   .call("create-user-account")
                   .outcome([](RowCall& c, Result<nlohmann::json> result) {
                     if (!result) {
                       records::CreateAccountResponse failed;
                       failed.error = "Failed to create account: " + result.error();
                       return written(failed);
                     }
                     return written(c.read<records::CreateAccountResponse>(result.value()));
                   }));

  // The password travels so the backend can check it: no one deletes an account they cannot open.
  registry.add(Row("delete_user_account", user_id, password).call("delete-user-account"));

  registry.add(Row("change_master_password", user_id, Text("oldPassword").secret("password").secret("old_password"),
                   Text("newPassword").secret("new_password"))
                   .call("change-master-password")
                   .timeout(seconds(120000)));

  registry.add(Row("migrate_user_data", Text("oldDataDir"), user_id).call("migrate-user-data"));

  registry.add(Row("list_wisps", user_id, password).call("list-wisps").answer(list_of<records::Wisp>()).repeatable());

  registry.add(Row("create_wisp", user_id, wisp_settings(), wisp_finish())
                   .throttle()
                   .call("create-wisp")
                   .tail(avatar_tail)
                   .answer(as<records::Wisp>()));

  registry.add(Row("prepare_wisp_mint", user_id, wisp_settings(), Text("userAddress").flag("--user-address"),
                   wisp_finish())
                   .throttle()
                   .call("prepare-wisp-mint")
                   .tail(avatar_tail)
                   .answer(as<records::PrepareWispMintResponse>()));

  registry.add(Row("finalize_wisp_mint", user_id, Text("pendingId").flag("--pending-id"),
                   Text("mintTxid").flag("--mint-txid"), password)
                   .throttle()
                   .call("finalize-wisp-mint")
                   .timeout(seconds(180))
                   .answer(as<records::Wisp>()));

  // Changing, re-picturing, deleting and resetting a wisp.
  registry.add(Row("update_wisp_config", user_id, wisp_id, Opt<std::string>("aiModel").in_place(),
                   Opt<std::string>("voiceModel").in_place(), Opt<std::string>("favoriteColor").in_place(),
                   Opt<bool>("ttsEnabled").in_place(), Opt<std::string>("evaluationModel").in_place(),
                   password.optional())
                   .call("update-wisp-config"));

  registry.add(Row("update_wisp_avatar", user_id, wisp_id, Text("avatarPath").page_file()).call("update-wisp-avatar"));

  registry.add(Row("save_cropped_avatar", Text("base64Data").read_only()).body([](RowCall& c) -> Output {
    auto path = save_cropped_avatar(c.args().text("base64Data"));
    if (!path) throw CommandError(path.error());
    return path.value();
  }));

  registry.add(Row("upload_avatar_to_ipfs", user_id, wisp_id, password)
                   .call("upload-avatar-to-ipfs")
                   .answer(as<records::UploadAvatarToIpfsResponse>()));

  registry.add(Row("delete_wisp", user_id, wisp_id, password,
                   Opt<std::string>("sweepAddress").flag("--sweep-address").omit_empty())
                   .call("delete-wisp")
                   .answer(as<records::DeleteResponse>()));

  registry.add(Row("reset_wisp", user_id, wisp_id, password)
                   .call("reset-wisp")
                   .timeout(seconds(30))
                   .answer(as<records::DeleteResponse>()));

  registry.add(Row("cleanup_incomplete_wisps", user_id, master_password())
                   .call("cleanup-incomplete-wisps")
                   .timeout(seconds(30))
                   .answer(as<records::CleanupIncompleteWispsResponse>("cleanup")));

  registry.add(Row("list_pending_registrations", user_id).call("list-pending-registrations").repeatable());

  register_backup_commands(registry);
}

}  // namespace wisps::commands::accounts
