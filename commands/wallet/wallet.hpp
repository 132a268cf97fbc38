#pragma once
#include <string>

#include "commands/registry.hpp"
#include "records/wallet.hpp"

namespace wisps::commands::wallet {
// The wisps' wallets: queries, spends and approvals, owner keys and whitelists, spends signed in
// the user's external wallet, chain sync and transfer, and the one-shot scan and key lookup.
void register_commands(Registry& registry);

// What a one-shot run's standard output means: the record, or the command's error text.
records::ScanWalletResponse read_scan_output(const std::string& output);
records::ResolvePublicKeyResponse read_resolve_output(const std::string& output);
}  // namespace wisps::commands::wallet
