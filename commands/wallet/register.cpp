#include <cstdint>

#include "bridge/child_process.hpp"
#include "bridge/one_shot.hpp"
#include "bridge/sanitize.hpp"
#include "bridge/text.hpp"
#include "commands/roles.hpp"
#include "commands/wallet/wallet.hpp"
#include "records/codec.hpp"

namespace wisps::commands::wallet {

namespace {

// Every wallet operation names its wisp after a flag.
const Text wisp = wisp_id.flag("--wisp-id");
const Text to_address = Text("toAddress").flag("--to-address");
const Param<std::uint64_t> amount = Param<std::uint64_t>("amount").flag("--amount-satoshis");
const Text memo = Text("memo").flag("--memo");
const Text pending_tx = Text("txId").flag("--tx-id");
const Text owner_address = Text("ownerAddress").flag("--owner-address");
const Text nft_address = Text("nftAddress").flag("--nft-address");
const Text owner_wif = Text("ownerWif").secret("owner_wif");
const Text wallet_wif = Text("walletWif").secret("wallet_wif");

// The whitelist is a list of addresses, sent as one compact JSON array text.
const Param<nlohmann::json> whitelist =
    Param<nlohmann::json>("whitelist").flag("--whitelist").check([](nlohmann::json value, const Call& call) {
      bool texts = value.is_array();
      for (const auto& v : value) texts = texts && v.is_string();
      if (!texts)
        throw CommandError("invalid args `whitelist` for command `" + call.command() +
                           "`: expected a list of addresses");
      return value;
    });

// The Dashboard's total asks for many wallets at once: a list of wisp ids, each checked as one,
// sent as one compact JSON array text.
const Param<nlohmann::json> wisp_ids =
    Param<nlohmann::json>("wispIds").flag("--wisp-ids").check([](nlohmann::json value, const Call& call) {
      if (!value.is_array())
        throw CommandError("invalid args `wispIds` for command `" + call.command() + "`: expected a list of wisp ids");
      static const Hook each = identifier_check("wisp_id");
      for (const auto& v : value) {
        if (!v.is_string())
          throw CommandError("invalid args `wispIds` for command `" + call.command() + "`: expected a list of wisp ids");
        each(v, call);
      }
      return value;
    });

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

template <class T>
T read_output(const std::string& output) {
  const std::string text = bridge::valid_utf8(output);
  auto read = records::read_text<T>(trimmed(text));
  if (!read) throw CommandError(records::json_output_parse_failure(read.error(), text));
  return read.value();
}

// Runs the backend once for the row's operation, apart from the long-lived process: nothing on
// standard input, the whole standard output is the answer. A run still going at the row's
// time-out (the backend's one-shot limit when it names none) is stopped.
template <class T>
Output run_once(RowCall& c) {
  const bridge::Operation& op = c.operation();
  auto command = c.call().backend().one_shot_command();
  if (!command) throw CommandError("Failed to execute Python bridge: " + command.error());
  command.value().args.push_back(op.name);
  command.value().args.insert(command.value().args.end(), op.args.begin(), op.args.end());

  bridge::SpawnFailure failure;
  auto child = bridge::ChildProcess::spawn(command.value(), &failure);
  if (!child) throw CommandError("Failed to execute Python bridge: " + failure.message);
  std::string out, err;
  auto ended = bridge::finish_one_job(*child, "", "input", out, err,
                                      op.timeout.value_or(c.call().backend().one_shot_time_limit()));
  if (!ended) throw CommandError(ended.error());
  if (!ended.value().success())
    throw CommandError(bridge::sanitize_backend_error(bridge::valid_utf8(err), "Operation"));
  return written(read_output<T>(out));
}

}  // namespace

records::ScanWalletResponse read_scan_output(const std::string& output) {
  return read_output<records::ScanWalletResponse>(output);
}
records::ResolvePublicKeyResponse read_resolve_output(const std::string& output) {
  return read_output<records::ResolvePublicKeyResponse>(output);
}

void register_commands(Registry& registry) {
  // Queries, proposed spends and owner approvals.
  registry.add(Row("get_wallet_info", user_id, wisp, password).call("get-wallet-info").repeatable());
  registry.add(Row("get_wallet_balances", user_id, wisp_ids, password).call("get-wallet-balances").repeatable());
  registry.add(Row("get_wallet_transactions", user_id, wisp, password, Opt<std::uint32_t>("limit").flag("--limit"),
                   Opt<std::uint32_t>("offset").flag("--offset"))
                   .call("get-wallet-transactions")
                   .repeatable());
  registry.add(Row("propose_wallet_transaction", user_id, wisp, to_address, amount, memo, password)
                   .call("propose-wallet-tx"));
  registry.add(Row("reject_wallet_transaction", user_id, wisp, pending_tx, password).call("reject-wallet-tx"));
  registry.add(
      Row("approve_wallet_transaction", user_id, wisp, pending_tx, owner_wif, password).call("approve-wallet-tx"));
  registry.add(Row("approve_wallet_tx_stored_key", user_id, wisp, pending_tx, password)
                   .call("approve-wallet-tx-stored-key"));
  registry.add(Row("owner_withdraw_from_wallet", user_id, wisp, to_address, amount, password,
                   owner_wif.optional().otherwise(""))
                   .call("owner-withdraw"));
  // Checks no identifier: the dashboard sweeps with whatever ids it holds.
  registry.add(Row("sweep_wisp_wallet", unchecked_user_id, Text("wispId"), Text("sweepAddress"), password)
                   .call("sweep-wisp-wallet"));

  // Owner keys, seed phrase, whitelist. The throttle has no interval for these two: repeated
  // saves all reach the backend.
  registry.add(
      Row("save_owner_key", user_id, nft_address, owner_wif, password).throttle().call("save-owner-key"));
  registry.add(Row("import_seed_phrase", user_id, nft_address, Text("seedPhrase").secret("seed_phrase"), password)
                   .throttle()
                   .call("import-seed-phrase"));
  registry.add(Row("delete_owner_key", user_id, nft_address, password).call("delete-owner-key"));
  registry.add(Row("get_wallet_security", user_id, password).call("get-wallet-security").repeatable());
  registry.add(Row("update_whitelist", user_id, wisp, password, whitelist).call("update-whitelist"));

  // Spends signed in the user's external wallet: prepared here, recorded after the broadcast.
  registry.add(Row("prepare_owner_withdraw_wc", user_id, wisp, to_address, amount, owner_address, password)
                   .call("prepare-owner-withdraw-wc"));
  registry.add(Row("prepare_approve_tx_wc", user_id, wisp, pending_tx, owner_address, password)
                   .call("prepare-approve-tx-wc"));
  registry.add(Row("record_wallet_broadcast", user_id, wisp, Text("txid").flag("--txid"), to_address, amount, memo,
                   password)
                   .call("record-wallet-broadcast"));

  // Chain sync, transfer and import.
  registry.add(Row("sync_to_chain", user_id, wisp, password)
                   .call("sync-to-chain")
                   .answer(as<records::SyncToChainResponse>()));
  registry.add(Row("transfer_wisp", user_id, wisp, Text("recipientAddress").flag("--recipient-address"),
                   Text("recipientPublicKey").flag("--recipient-public-key"), wallet_wif, password)
                   .call("transfer-wisp")
                   .answer(as<records::TransferWispResponse>()));
  registry.add(Row("prepare_transfer_wc", user_id, wisp_id, Text("recipientAddress"), Text("recipientPublicKey"),
                   Text("senderAddress"), master_password())
                   .call("prepare-transfer-wc")
                   .timeout(std::chrono::seconds(120)));
  registry.add(Row("finalize_transfer_wc", user_id, Text("pendingTransferId"), Text("transferTxid"), master_password())
                   .call("finalize-transfer-wc")
                   .timeout(std::chrono::seconds(60)));
  registry.add(Row("import_from_wallet", user_id, wallet_wif, Text("categoryId").flag("--category-id"), password)
                   .call("import-from-wallet")
                   .answer(as<records::ImportFromWalletResponse>()));

  // One-shot chain queries: the restore screens use them before anyone has signed in.
  registry.add(Row("scan_wallet", user_id, Text("walletAddress").flag("--wallet-address"))
                   .call("scan-wallet")
                   .repeatable()
                   .body(run_once<records::ScanWalletResponse>));
  registry.add(Row("resolve_public_key", user_id, Text("address").flag("--address"))
                   .call("resolve-public-key")
                   .repeatable()
                   .body(run_once<records::ResolvePublicKeyResponse>));
}

}  // namespace wisps::commands::wallet
