/*
 * Source-side lines for the wallet scan, key lookup, import, transfer and sync records.
 */
#include "records/wallet.hpp"

#include "records/record_impl.hpp"

namespace wisps::records {

// WalletWispInfo is the element type of ScanWalletResponse.
WISPS_RECORD_SPEC(WalletWispInfo)
WISPS_RECORD_SPEC(ScanWalletResponse)
WISPS_RECORD_SPEC(ResolvePublicKeyResponse)
WISPS_RECORD_SPEC(ImportFromWalletResponse)
WISPS_RECORD_SPEC(TransferWispResponse)
WISPS_RECORD_SPEC(SyncToChainResponse)

}  // namespace wisps::records
