// Moving wisps and whole accounts in and out: files, IPFS and the pinning service's listing.
// Paths and the content identifier go to the backend as given (they may hold slashes); every
// password, signature, address and token travels in the secrets map only.
#include "commands/accounts/accounts.hpp"
#include "commands/roles.hpp"
#include "records/lifecycle.hpp"

namespace wisps::commands::accounts {

namespace {
using std::chrono::seconds;

// The account's master password, entered under both names the backup operations read.
const Text backup_master_password = master_password().secret("master_password");
const Text export_password = Text("exportPassword").secret("export_password");
const Text import_password = Text("importPassword").secret("import_password");
// Present (an empty text included) or absent: null or missing leaves the entry out.
const Opt<std::string> wallet_sig = Opt<std::string>("walletSig").secret("wallet_sig");
const Opt<std::string> wallet_address = Opt<std::string>("walletAddress").secret("wallet_address");
}  // namespace

void register_backup_commands(Registry& registry) {
  registry.add(Row("export_wisp", wisp_id, Text("exportPath"), export_password,
                   master_password("master_password"))
                   .call("export-wisp")
                   .answer(as<records::ExportWispResponse>()));

  registry.add(Row("import_wisp", Text("importPath"), import_password, master_password("master_password"))
                   .call("import-wisp")
                   .answer(as<records::ImportWispResponse>()));

  registry.add(Row("export_account_backup", user_id, Text("exportPath"), export_password, backup_master_password, wallet_sig)
                   .call("export-account-backup")
                   .timeout(seconds(300))
                   .answer(as<records::ExportAccountBackupResponse>()));

  registry.add(Row("import_account_backup", user_id, Text("importPath"), import_password, backup_master_password, wallet_sig,
                   wallet_address)
                   .call("import-account-backup")
                   .timeout(seconds(300))
                   .answer(as<records::ImportAccountBackupResponse>()));

  registry.add(Row("export_account_backup_ipfs", user_id, export_password, backup_master_password, wallet_sig)
                   .call("export-account-backup-ipfs")
                   .timeout(seconds(300)));

  registry.add(Row("import_account_backup_ipfs", user_id, Text("ipfsCid"), import_password, backup_master_password,
                   wallet_sig, wallet_address)
                   .call("import-account-backup-ipfs")
                   .timeout(seconds(300))
                   .answer(as<records::ImportAccountBackupResponse>()));

  registry.add(Row("sync_wisp_to_ipfs_backup", user_id, wisp_id, export_password, backup_master_password, wallet_sig)
                   .call("sync-wisp-to-ipfs-backup")
                   .timeout(seconds(300)));

  registry.add(Row("list_account_backups_pinata", user_id, Text("pinataJwt").secret("pinata_jwt"))
                   .call("list-account-backups-pinata")
                   .timeout(seconds(30)));
}

}  // namespace wisps::commands::accounts
