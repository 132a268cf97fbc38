// The accounts' commands (see shell/api.ts). Before a sign-in there is no session to fill in: the
// credentials here are those the user typed, for the account being opened, made or restored.
import { defineApi } from "../shell/api";
import type { ArgsOf } from "../shell/commands";

type Credentials = { userId: string; password: string };

export const accountsApi = defineApi((call) => ({
  checkFirstRun: () => call.plain("check_first_run"),
  authenticate: (username: string, password: string) => call.plain("authenticate", { username, password }),
  forgetPassword: () => call.plain("forget_password"),
  createAccount: (credentials: Credentials) => call.plain("create_user_account", credentials),
  deleteAccount: (credentials: Credentials) => call.plain("delete_user_account", credentials),
  migrateUserData: (oldDataDir: string, userId: string) => call.plain("migrate_user_data", { oldDataDir, userId }),
  saveApiKey: (credentials: Credentials, provider: string, apiKey: string) =>
    call.plain("save_api_key", { userId: credentials.userId, provider, apiKey, password: credentials.password }),
  backendDiagnostics: () => call.plain("get_backend_diagnostics"),
  ollamaStatus: () => call.plain("check_ollama_status"),
  startOllama: () => call.plain("start_ollama"),
  openExternalUrl: (url: string) => call.plain("open_external_url", { url }),
  importAccountBackup: (args: ArgsOf<"import_account_backup">) => call.plain("import_account_backup", args),
  importAccountBackupIpfs: (args: ArgsOf<"import_account_backup_ipfs">) => call.plain("import_account_backup_ipfs", args),
}));
