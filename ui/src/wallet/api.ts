// The wallet's commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

export const walletApi = defineApi((call) => ({
  walletInfo: (wispId: string) => call.signed("get_wallet_info", { wispId }),
  transactions: (wispId: string, page: { limit?: number; offset?: number }) => call.signed("get_wallet_transactions", { wispId, ...page }),
  walletSecurity: () => call.signed("get_wallet_security", {}),
  prepareOwnerWithdraw: (wispId: string, spend: { toAddress: string; amount: number; ownerAddress: string }) =>
    call.signed("prepare_owner_withdraw_wc", { wispId, ...spend }),
  prepareApproval: (wispId: string, txId: string, ownerAddress: string) => call.signed("prepare_approve_tx_wc", { wispId, txId, ownerAddress }),
  rejectTransaction: (wispId: string, txId: string) => call.signed("reject_wallet_transaction", { wispId, txId }),
  recordBroadcast: (wispId: string, sent: { txid: string; toAddress: string; amount: number; memo: string }) =>
    call.signed("record_wallet_broadcast", { wispId, ...sent }),
  saveOwnerKey: (nftAddress: string, ownerWif: string) => call.signed("save_owner_key", { nftAddress, ownerWif }),
  importSeedPhrase: (nftAddress: string, seedPhrase: string) => call.signed("import_seed_phrase", { nftAddress, seedPhrase }),
  deleteOwnerKey: (nftAddress: string) => call.signed("delete_owner_key", { nftAddress }),
  updateWhitelist: (wispId: string, whitelist: string[]) => call.signed("update_whitelist", { wispId, whitelist }),
}));

export const useWalletApi = walletApi.use;
