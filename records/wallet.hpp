#pragma once
// Answers of the wallet and chain operations: the wallet scan and the public-key lookup (read
// from one-shot output text), importing a wisp from a wallet, transferring a wisp, and syncing
// a wisp to the chain.

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.hpp"

namespace wisps::records {

// One wisp found by the wallet scan.
#define WISPS_FIELDS_WalletWispInfo(F)                \
  F(wisp_id,          std::string,   required)        \
  F(wisp_name,        std::string,   required)        \
  F(category_id,      std::string,   required)        \
  F(ipfs_cid,         std::string,   required)        \
  F(chain_length,     std::uint32_t, required)        \
  F(sync_timestamp,   std::uint64_t, required)        \
  F(already_imported, bool,          defaulted)
WISPS_RECORD(WalletWispInfo);

#define WISPS_FIELDS_ScanWalletResponse(F)                  \
  F(success, bool,                        required)         \
  F(wisps,   std::vector<WalletWispInfo>, optional)         \
  F(error,   std::string,                 optional)
WISPS_RECORD(ScanWalletResponse);

// Two required fields: `success` and `found`.
#define WISPS_FIELDS_ResolvePublicKeyResponse(F) \
  F(success,    bool,        required)           \
  F(public_key, std::string, optional)           \
  F(found,      bool,        required)           \
  F(error,      std::string, optional)
WISPS_RECORD(ResolvePublicKeyResponse);

#define WISPS_FIELDS_ImportFromWalletResponse(F) \
  F(success,   bool,        required)            \
  F(wisp_id,   std::string, optional)            \
  F(wisp_name, std::string, optional)            \
  F(wisp_dir,  std::string, optional)            \
  F(error,     std::string, optional)
WISPS_RECORD(ImportFromWalletResponse);

// `local_deleted` stays optional so the page can tell "not reported" from false.
#define WISPS_FIELDS_TransferWispResponse(F)   \
  F(success,           bool,        required)  \
  F(transfer_txid,     std::string, optional)  \
  F(recipient_address, std::string, optional)  \
  F(ipfs_cid,          std::string, optional)  \
  F(local_deleted,     bool,        optional)  \
  F(error,             std::string, optional)
WISPS_RECORD(TransferWispResponse);

#define WISPS_FIELDS_SyncToChainResponse(F)       \
  F(success,       bool,          required)       \
  F(ipfs_cid,      std::string,   optional)       \
  F(encrypted_key, std::string,   optional)       \
  F(merkle_root,   std::string,   optional)       \
  F(chain_length,  std::uint32_t, optional)       \
  F(error,         std::string,   optional)
WISPS_RECORD(SyncToChainResponse);

}  // namespace wisps::records
