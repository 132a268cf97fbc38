// The wisps' commands, with the signed-in user's credentials filled in (see shell/api.ts). The
// backups take the master password under other names, and also as the backup's own password.
import { defineApi } from "../shell/api";
import type { ArgsOf, NewWispArgs } from "../shell/commands";

type Credentials = { userId: string; password: string };
type WalletProof = { walletSig: string | null; walletAddress: string | null };

export const wispsApi = defineApi((call) => ({
  // the roster and a wisp's settings
  listWisps: () => call.signed("list_wisps", {}),
  /** The roster of the user signing in, before the session is theirs. */
  listWispsOf: (credentials: Credentials) => call.plain("list_wisps", credentials),
  updateWispConfig: (wispId: string, changes: Omit<ArgsOf<"update_wisp_config">, "userId" | "wispId" | "password">) =>
    call.signed("update_wisp_config", { wispId, ...changes }),
  /** Deletes a wisp; the password is the one the user typed to confirm, which the backend checks. */
  deleteWisp: (wispId: string, typedPassword: string, sweepAddress: string | null) =>
    call.user("delete_wisp", { wispId, password: typedPassword, sweepAddress }),
  resetWisp: (wispId: string) => call.signed("reset_wisp", { wispId }),
  modelPreferences: (wispId: string) => call.signed("get_model_preferences", { wispId }),
  configuredApiKeys: () => call.signed("get_configured_api_keys", {}),
  blockPreferences: () => call.user("get_block_preferences", {}),
  ollamaStatus: () => call.plain("check_ollama_status"),
  localTtsModels: () => call.user("check_local_tts_models", {}),
  startWsl2TtsServer: () => call.user("start_wsl2_tts_server", {}),
  // the avatar
  saveCroppedAvatar: (base64Data: string) => call.plain("save_cropped_avatar", { base64Data }),
  updateAvatar: (wispId: string, avatarPath: string) => call.user("update_wisp_avatar", { wispId, avatarPath }),
  // minting, for the credentials the wizard started with
  prepareMint: (credentials: Credentials, mint: NewWispArgs & { userAddress: string }) => call.plain("prepare_wisp_mint", { ...credentials, ...mint }),
  finalizeMint: (credentials: Credentials, pendingId: string, mintTxid: string) => call.plain("finalize_wisp_mint", { ...credentials, pendingId, mintTxid }),
  // wallets
  walletInfo: (wispId: string) => call.signed("get_wallet_info", { wispId }),
  /** Every listed wisp's balance in one call, each with its own success or error. */
  walletBalances: (wispIds: string[]) => call.signed("get_wallet_balances", { wispIds }),
  walletSecurity: () => call.signed("get_wallet_security", {}),
  sweepWallet: (wispId: string, sweepAddress: string) => call.signed("sweep_wisp_wallet", { wispId, sweepAddress }),
  resolvePublicKey: (address: string) => call.user("resolve_public_key", { address }),
  prepareTransfer: async (wispId: string, to: { recipientAddress: string; recipientPublicKey: string; senderAddress: string }) => {
    const { userId, password } = call.credentials();
    return call.plain("prepare_transfer_wc", { userId, wispId, ...to, masterPassword: password });
  },
  finalizeTransfer: async (pendingTransferId: string, transferTxid: string) => {
    const { userId, password } = call.credentials();
    return call.plain("finalize_transfer_wc", { userId, pendingTransferId, transferTxid, masterPassword: password });
  },
  scanWallet: (walletAddress: string) => call.user("scan_wallet", { walletAddress }),
  importFromWallet: (categoryId: string) => call.signed("import_from_wallet", { walletWif: "", categoryId }),
  // account backups: the backup is sealed with the master password
  cleanupIncompleteWisps: async () => {
    const { userId, password } = call.credentials();
    return call.plain("cleanup_incomplete_wisps", { userId, masterPassword: password });
  },
  exportAccountBackup: async (exportPath: string) => {
    const { userId, password } = call.credentials();
    return call.plain("export_account_backup", { userId, exportPath, exportPassword: password, masterPassword: password, walletSig: null });
  },
  exportAccountBackupIpfs: async (walletSig: string | null) => {
    const { userId, password } = call.credentials();
    return call.plain("export_account_backup_ipfs", { userId, exportPassword: password, masterPassword: password, walletSig });
  },
  syncWispToIpfs: async (wispId: string, walletSig: string) => {
    const { userId, password } = call.credentials();
    return call.plain("sync_wisp_to_ipfs_backup", { userId, wispId, exportPassword: password, masterPassword: password, walletSig });
  },
  importAccountBackup: async (importPath: string, importPassword: string, proof: WalletProof) => {
    const { userId, password } = call.credentials();
    return call.plain("import_account_backup", { userId, importPath, importPassword, masterPassword: password, ...proof });
  },
  importAccountBackupIpfs: async (ipfsCid: string, importPassword: string, proof: WalletProof) => {
    const { userId, password } = call.credentials();
    return call.plain("import_account_backup_ipfs", { userId, ipfsCid, importPassword, masterPassword: password, ...proof });
  },
}));

export const useWispsApi = wispsApi.use;
