#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "commands/accounts/accounts.hpp"
#include "commands/accounts/avatar.hpp"
#include "commands/accounts/first_run.hpp"
#include "tests/commands/fake_backend.hpp"

namespace wisps::commands {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

struct Sent {
  bridge::Operation op;
  bool reached = false;
};

class AccountCommands : public ::testing::Test {
 protected:
  // Runs a command against a backend that records the operation and answers `answer`.
  Answer run(const std::string& name, json args, Result<json> answer = json::object()) {
    const Answer a = table_.run(name, std::move(args), std::move(answer));
    sent_ = table_.last() ? Sent{*table_.last(), true} : Sent{};
    return a;
  }

  fakes::CommandTable table_{accounts::register_commands};
  Sent sent_;
};

json wisp_settings() {
  return {{"userId", "alice"},      {"name", "Nova"},        {"genesisPrompt", "curious"}, {"aiProvider", "openai"},
          {"aiModel", "gpt"},       {"voiceModel", ""},      {"ownerPubkey", "02ab"},      {"password", "pw"},
          {"encryptGenesis", true}, {"favoriteColor", "#00ff88"}, {"generateAvatar", false}};
}

TEST_F(AccountCommands, CreationListsCarryTheSettingsAndTheAvatarTail) {
  const Args head = {"alice", "--name", "Nova", "--genesis-prompt", "curious", "--ai-provider", "openai",
                     "--ai-model", "gpt", "--voice-model", "", "--owner-pubkey", "02ab"};
  const Args tail = {"--encrypt-genesis", "true", "--favorite-color", "#00ff88"};
  struct Case {
    const char* label;
    json extra;
    Args avatar;
  } cases[] = {
      {"no avatar", json::object(), {}},
      {"generated without style", {{"generateAvatar", true}}, {"--generate-avatar"}},
      {"generated in a style", {{"generateAvatar", true}, {"avatarStyle", "neon"}}, {"--generate-avatar", "--avatar-style", "neon"}},
      {"style alone sends nothing", {{"avatarStyle", "cyberpunk"}}, {}},
  };
  // The mint's list is the creation list with the paying address; it has no rate interval.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    json args = wisp_settings();
    args.update(c.extra);
    args["userAddress"] = "bitcoincash:qq";
    run("prepare_wisp_mint", args);
    Args expected = head;
    expected.insert(expected.end(), {"--user-address", "bitcoincash:qq"});
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), c.avatar.begin(), c.avatar.end());
    EXPECT_EQ(sent_.op.args, expected);
    EXPECT_EQ(sent_.op.secrets, (bridge::Secrets{{"password", "pw"}}));
  }

  json args = wisp_settings();
  args["encryptGenesis"] = false;
  run("create_wisp", args);
  Args expected = head;
  expected.insert(expected.end(), {"--encrypt-genesis", "false", "--favorite-color", "#00ff88"});
  EXPECT_EQ(sent_.op.args, expected);
  // A second creation inside 5 s is refused first, even with an identifier that would fail too.
  args["userId"] = "../x";
  const Answer again = run("create_wisp", args);
  EXPECT_EQ(again.error.rfind("Please wait ", 0), 0u) << again.error;
  EXPECT_FALSE(sent_.reached);
}

TEST_F(AccountCommands, ArgumentListsOfTheThinCommands) {
  struct Case {
    const char* command;
    json args;
    Args sent;
    bridge::Secrets secrets;
  } cases[] = {
      {"update_wisp_config", {{"userId", "u"}, {"wispId", "w"}, {"aiModel", "m"}}, {"u", "w", "m", "", "", "", ""}, {}},
      {"update_wisp_config",
       {{"userId", "u"}, {"wispId", "w"}, {"ttsEnabled", false}, {"password", "p"}},
       {"u", "w", "", "", "", "false", ""},
       {{"password", "p"}}},
      {"delete_wisp", {{"userId", "u"}, {"wispId", "w"}, {"password", "p"}, {"sweepAddress", ""}}, {"u", "w"}, {{"password", "p"}}},
      {"delete_wisp", {{"userId", "u"}, {"wispId", "w"}, {"password", "p"}, {"sweepAddress", nullptr}}, {"u", "w"}, {{"password", "p"}}},
      {"delete_wisp",
       {{"userId", "u"}, {"wispId", "w"}, {"password", "p"}, {"sweepAddress", "bitcoincash:q"}},
       {"u", "w", "--sweep-address", "bitcoincash:q"},
       {{"password", "p"}}},
      {"cleanup_incomplete_wisps", {{"userId", "u"}, {"masterPassword", "mp"}}, {"u"}, {{"password", "mp"}}},
      {"finalize_wisp_mint", {{"userId", "u"}, {"pendingId", ""}, {"mintTxid", ""}, {"password", "p"}},
       {"u", "--pending-id", "", "--mint-txid", ""}, {{"password", "p"}}},
      {"list_pending_registrations", {{"userId", "u"}}, {"u"}, {}},
      {"migrate_user_data", {{"oldDataDir", "/old/data"}, {"userId", "u"}}, {"/old/data", "u"}, {}},
      {"delete_user_account", {{"userId", "u"}, {"password", "p"}}, {"u"}, {{"password", "p"}}},
      {"forget_password", json::object(), {}, {}},
      {"change_master_password", {{"userId", "u"}, {"oldPassword", "o"}, {"newPassword", "n"}}, {"u"},
       {{"password", "o"}, {"old_password", "o"}, {"new_password", "n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    run(c.command, c.args);
    ASSERT_TRUE(sent_.reached);
    EXPECT_EQ(sent_.op.args, c.sent);
    EXPECT_EQ(sent_.op.secrets, c.secrets);
  }
  run("finalize_wisp_mint", {{"userId", "u"}, {"pendingId", "p"}, {"mintTxid", "t"}, {"password", "p"}});
  EXPECT_EQ(sent_.op.timeout, std::chrono::milliseconds(180000));
  run("change_master_password", {{"userId", "u"}, {"oldPassword", "o"}, {"newPassword", "n"}});
  EXPECT_EQ(sent_.op.timeout, std::chrono::milliseconds(120000000));
}

TEST_F(AccountCommands, GuardsAndAnswerShapes) {
  Answer a = run("update_wisp_config", {{"userId", "u"}, {"wispId", ".."}});
  EXPECT_EQ(a.error, "wisp_id contains invalid characters (path traversal attempt)");
  EXPECT_FALSE(sent_.reached);

  a = run("authenticate", {{"username", "a/b"}, {"password", "p"}});
  EXPECT_EQ(a.error, "username contains invalid characters (path traversal attempt)");
  EXPECT_FALSE(sent_.reached);

  a = run("create_user_account", {{"userId", "bob"}, {"password", "p"}}, Error{"User already exists"});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.json, R"({"success":false,"user_id":null,"data_dir":null,"error":"Failed to create account: User already exists"})");

  a = run("delete_wisp", {{"userId", "u"}, {"wispId", "w"}, {"password", "p"}},
          json{{"success", false}, {"error", "wallet not empty"}});
  EXPECT_EQ(a.json, R"({"success":false,"wisp_id":null,"swept_sats":null,"error":"wallet not empty"})");

  a = run("cleanup_incomplete_wisps", {{"userId", "u"}, {"masterPassword", "p"}}, json{{"deleted_count", 1}});
  EXPECT_EQ(a.error, "Failed to parse cleanup response: missing field `success`");

  a = run("list_wisps", {{"userId", "u"}, {"password", "p"}}, json{{"not", "a list"}});
  EXPECT_EQ(a.error.rfind("Failed to parse list-wisps response: invalid type: map, expected a sequence", 0), 0u) << a.error;
}

TEST_F(AccountCommands, OnlyASuccessfulSignInWarmsTheBackendUpAndNobodyWaitsForIt) {
  const json signed_in = {{"success", true}, {"user_id", "alice"}, {"data_dir", "/d"}, {"error", nullptr}};
  const json refused = {{"success", false}, {"user_id", nullptr}, {"data_dir", nullptr}, {"error", "Invalid password"}};
  for (const auto& [answer, warmed] : {std::pair{signed_in, true}, std::pair{refused, false}}) {
    table_.backend.posted.clear();
    const Answer a = run("authenticate", {{"username", "alice"}, {"password", "p"}}, answer);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(table_.backend.posted.size(), warmed ? 1u : 0u) << answer.dump();
    if (warmed) {
      EXPECT_EQ(table_.backend.posted[0].name, "warm-up");
      EXPECT_TRUE(table_.backend.posted[0].args.empty());
      EXPECT_TRUE(table_.backend.posted[0].secrets.empty());
    }
  }
}

TEST(AppImageGuard, RefusesBeforeAnythingElseOnlyWithoutAPackagedBackend) {
  fakes::CommandTable table(accounts::register_commands);
  ::setenv("APPIMAGE", "/apps/Wisps.AppImage", 1);
  const Answer a = table.run("authenticate", {{"username", ""}, {"password", "p"}});
  ::unsetenv("APPIMAGE");
  EXPECT_EQ(a.error, "APPIMAGE_NO_BACKEND");
  EXPECT_EQ(table.last(), nullptr);
}

// The first-run check's one-shot run, against a shell script standing in for a backend that was
// never started.
records::FirstRunResponse first_run_with(const std::string& script) {
  bridge::BackendSettings settings;
  settings.command = bridge::ProcessCommand{"/bin/sh", {"-c", script, "backend"}, std::nullopt, {}};
  bridge::Backend backend(settings);
  return accounts::check_first_run(backend);
}

TEST(FirstRun, OneShotOutcomes) {
  auto r = first_run_with(R"(printf '\n  {"users":["a"],"is_first_run":false}\n\n')");
  EXPECT_FALSE(r.is_first_run);
  EXPECT_EQ(r.users, std::vector<std::string>{"a"});

  r = first_run_with("echo broken >&2; exit 3");
  EXPECT_TRUE(r.is_first_run);
  EXPECT_TRUE(r.users.empty());
  EXPECT_FALSE(r.legacy_data_dir.has_value());

  try {
    first_run_with(R"(printf '{"users":[]}')");
    ADD_FAILURE() << "expected a parse failure";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to parse response: missing field `is_first_run` at line 1 column 12. Output: {\"users\":[]}");
  }
}

TEST(FirstRun, AReadyBackendIsAskedAndNotRunAgain) {
  fakes::FakeBackend backend;
  backend.is_ready = true;
  backend.answer = json{{"users", {"b"}}, {"is_first_run", false}};
  auto r = accounts::check_first_run(backend);
  EXPECT_EQ(r.users, std::vector<std::string>{"b"});
  ASSERT_EQ(backend.sent.size(), 1u);
  EXPECT_EQ(backend.sent[0].op.name, "check-first-run");

  backend.answer = json{{"users", json::array()}};
  try {
    accounts::check_first_run(backend);
    ADD_FAILURE() << "expected a parse failure";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Sidecar parse error: missing field `is_first_run`");
  }
}

// The page's call: a ready backend is asked without a worker; only the one-shot run (backend not
// ready, or its attempt failed) goes to one.
TEST(FirstRun, ThePagesCallUsesAWorkerOnlyForTheOneShotRun) {
  struct Case {
    const char* label;
    bool ready;
    Result<json> answer;
    bool on_worker;
    Answer expected;
  } cases[] = {
      {"ready", true, json{{"users", {"b"}}, {"is_first_run", false}}, false,
       {true, R"({"is_first_run":false,"users":["b"]})", ""}},
      {"ready, unreadable answer", true, json{{"users", json::array()}}, false,
       {false, "", "Sidecar parse error: missing field `is_first_run`"}},
      {"ready, attempt failed", true, Error{"Sidecar connection lost"}, true,
       {true, R"({"is_first_run":false,"users":["a"]})", ""}},
      {"not ready", false, json::object(), true,
       {true, R"({"is_first_run":false,"users":["a"]})", ""}},
  };
  fakes::CommandTable table(accounts::register_commands);
  table.backend.one_shot = bridge::ProcessCommand{"/bin/sh", {"-c", R"(echo '{"users":["a"],"is_first_run":false}')", "backend"}, std::nullopt, {}};
  const Command* command = table.registry.find("check_first_run");
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->later_on_main);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    table.backend.is_ready = c.ready;
    table.backend.answer = c.answer;
    table.backend.sent.clear();
    int on_worker = 0;
    Services services{nullptr, &table.backend, &table.limiter, nullptr, [&on_worker](std::function<void()> work) {
                        ++on_worker;
                        work();
                      }};
    std::vector<Answer> answers;
    start_later(*command, Call(command->name, json::object(), "main", services),
                [&answers](Answer a) { answers.push_back(std::move(a)); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, c.expected.ok);
    EXPECT_EQ(answers[0].json, c.expected.json);
    EXPECT_EQ(answers[0].error, c.expected.error);
    EXPECT_EQ(on_worker, c.on_worker ? 1 : 0);
    EXPECT_EQ(table.backend.sent.size(), c.ready ? 1u : 0u);
  }
}

TEST(CroppedAvatar, WritesAPrivateFileOrNothing) {
  auto path = accounts::save_cropped_avatar("iVBORw0KGgo=");
  ASSERT_TRUE(path.ok()) << path.error();
  const std::string p = path.value();
  EXPECT_NE(p.find("/wisps_avatars/cropped_"), std::string::npos) << p;
  EXPECT_EQ(p.substr(p.size() - 4), ".png");
  std::ifstream in(p, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, std::string("\x89PNG\r\n\x1a\n", 8));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto second = accounts::save_cropped_avatar("iVBORw0KGgo=");
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second.value(), p) << "two pictures in one millisecond still get two files";
  ::unlink(p.c_str());
  ::unlink(second.value().c_str());

  for (const char* bad : {"data:image/png;base64,iVBORw0KGgo=", "iVBORw0KGgo"})
    EXPECT_EQ(accounts::save_cropped_avatar(bad).error().rfind("Invalid base64: ", 0), 0u) << bad;
}

// Backups check identifiers before anything else and in their order; paths and CIDs are not checked.
TEST_F(AccountCommands, BackupRowsCheckIdentifiersOnly) {
  const json passwords = {{"exportPassword", "e"}, {"masterPassword", "m"}};
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"sync_wisp_to_ipfs_backup", {{"userId", ""}, {"wispId", ""}}, "user_id cannot be empty"},
      {"sync_wisp_to_ipfs_backup", {{"userId", "u"}, {"wispId", "a/b"}},
       "wisp_id contains invalid characters (path traversal attempt)"},
      {"import_account_backup_ipfs", {{"userId", "a/b"}, {"ipfsCid", "c"}, {"importPassword", "i"}},
       "user_id contains invalid characters (path traversal attempt)"},
      {"export_account_backup", {{"userId", "u"}, {"exportPath", "p"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    json args = passwords;
    args.update(c.args);
    const Answer a = run(c.command, args, json{{"success", true}, {"file_path", "p"}, {"wisp_count", 1}});
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(sent_.reached, std::string(c.error).empty());
  }
  const Answer misfit = run("import_account_backup", {{"userId", "u"}, {"importPath", "p"}, {"importPassword", "i"},
                                                       {"masterPassword", "m"}}, json{{"success", "yes"}});
  EXPECT_EQ(misfit.error.rfind("Failed to parse import-account-backup response: ", 0), 0u) << misfit.error;
}

}  // namespace
}  // namespace wisps::commands
