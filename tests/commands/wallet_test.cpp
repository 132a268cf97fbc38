#include <gtest/gtest.h>

#include "commands/wallet/wallet.hpp"
#include "tests/commands/fake_backend.hpp"

namespace wisps::commands {
namespace {

using nlohmann::json;

using fakes::with;

const json withdraw = {{"userId", "u"}, {"wispId", "w"}, {"toAddress", "a"}, {"amount", 5u}, {"password", "p"}};

// Refusals happen before anything reaches the backend, and name what was wrong.
TEST(WalletCommands, RefuseBadArgumentsBeforeTheBackend) {
  struct Case {
    const char* command;
    json args;
    const char* error_part;
  } cases[] = {
      {"prepare_owner_withdraw_wc", with(withdraw, {{"ownerAddress", "o"}, {"amount", 1.5}}), "`amount`"},
      {"owner_withdraw_from_wallet", with(withdraw, {{"amount", -1}}), "`amount`"},
      {"propose_wallet_transaction", with(withdraw, {{"amount", "1e-3"}, {"memo", ""}}), "`amount`"},
      {"get_wallet_transactions", with(withdraw, {{"limit", 4294967296LL}}), "`limit`"},
      {"get_wallet_transactions", with(withdraw, {{"offset", -1}}), "`offset`"},
      {"approve_wallet_transaction", with(withdraw, {{"txId", "t"}}), "`ownerWif`"},
      {"get_wallet_info", with(withdraw, {{"userId", ""}, {"wispId", "../x"}}), "user_id cannot be empty"},
      {"get_wallet_info", with(withdraw, {{"wispId", "a/../b"}}), "wisp_id contains invalid characters"},
      {"update_whitelist", with(withdraw, {{"whitelist", {"a", 1}}}), "expected a list of addresses"},
      {"update_whitelist", with(withdraw, {{"whitelist", "a"}}), "expected a list of addresses"},
      {"get_wallet_balances", with(withdraw, {{"wispIds", "w"}}), "expected a list of wisp ids"},
      {"get_wallet_balances", with(withdraw, {{"wispIds", {"w", 1}}}), "expected a list of wisp ids"},
      {"get_wallet_balances", with(withdraw, {{"wispIds", {"w", "a/../b"}}}), "wisp_id contains invalid characters"},
      {"save_owner_key", {{"userId", ""}, {"nftAddress", "n"}, {"ownerWif", "K"}, {"password", "p"}},
       "user_id cannot be empty"},
      {"scan_wallet", {{"userId", "../u"}, {"walletAddress", "a"}}, "user_id contains invalid characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    fakes::CommandTable table(wallet::register_commands);
    const Answer a = table.run(c.command, c.args);
    EXPECT_NE(a.error.find(c.error_part), std::string::npos) << a.error;
    EXPECT_EQ(table.last(), nullptr);
  }
}

// A refused spend is an answer, not an error: the screen shows its text.
TEST(WalletCommands, AnAnswerWithSuccessFalseReachesThePageAsIs) {
  fakes::CommandTable table(wallet::register_commands);
  const json refusal = {{"success", false}, {"error", "Insufficient balance"}};
  const Answer a = table.run("prepare_owner_withdraw_wc", with(withdraw, {{"ownerAddress", "o"}}), refusal);
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(json::parse(a.json), refusal);
}

// The scan and the lookup read the whole standard output of a one-shot run.
TEST(WalletCommands, OneShotOutputIsOneObjectOrAClearError) {
  const auto scan = wallet::read_scan_output(
      " {\"success\":true,\"wisps\":[{\"wisp_id\":\"w\",\"wisp_name\":\"N\",\"category_id\":\"c\","
      "\"ipfs_cid\":\"q\",\"chain_length\":3,\"sync_timestamp\":9}]}\n");
  ASSERT_TRUE(scan.wisps);
  EXPECT_FALSE((*scan.wisps)[0].already_imported);

  const auto key = wallet::read_resolve_output("{\"success\":true,\"found\":false}");
  EXPECT_FALSE(key.public_key);

  const std::pair<const char*, const char*> bad[] = {
      {"log line\n{\"success\":true,\"found\":true}", ". Output: log line\n{"},
      {"", "Failed to parse JSON response: "},
      {"{\"success\":true}", "found"},
  };
  for (const auto& [output, part] : bad) {
    SCOPED_TRACE(output);
    try {
      wallet::read_resolve_output(output);
      ADD_FAILURE() << "read";
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Failed to parse JSON response: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

// The scan runs the backend once: the operation and its arguments on the command line, nothing
// on standard input, the whole output as the answer.
TEST(WalletCommands, TheScanRunsTheBackendOnceAndReadsItsOutput) {
  // The script sees the operation and its arguments as $1...; it answers as each case says.
  struct Case {
    const char* script;
    const char* result;  // the answer's JSON, or the start of the error
    bool ok;
  } cases[] = {
      {R"(read -r line || true; [ -z "$line" ] && printf ' {"success":true,"wisps":[],"error":"%s %s %s %s"}\n' "$1" "$2" "$3" "$4")",
       R"({"success":true,"wisps":[],"error":"scan-wallet u --wallet-address a/b"})", true},
      {"echo starting; echo '{\"success\":true}'", "Failed to parse JSON response: ", false},
      {"echo 'Request timed out' >&2; exit 1", "Operation timed out. Please try again.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    fakes::CommandTable table(wallet::register_commands);
    table.backend.one_shot = bridge::ProcessCommand{"/bin/sh", {"-c", c.script, "sh"}, std::nullopt, {}};
    const Answer a = table.run("scan_wallet", {{"userId", "u"}, {"walletAddress", "a/b"}});
    if (c.ok) {
      EXPECT_EQ(a.error, "");
      EXPECT_EQ(a.json, c.result);
    } else {
      EXPECT_EQ(a.error.rfind(c.result, 0), 0u) << a.error;
    }
    EXPECT_EQ(table.last(), nullptr);  // the long-lived backend is not used
  }
  fakes::CommandTable missing(wallet::register_commands);
  missing.backend.one_shot = bridge::ProcessCommand{"/nonexistent/python3", {}, std::nullopt, {}};
  const Answer a = missing.run("resolve_public_key", {{"userId", "u"}, {"address", "a"}});
  EXPECT_EQ(a.error.rfind("Failed to execute Python bridge: ", 0), 0u) << a.error;
}

}  // namespace
}  // namespace wisps::commands
