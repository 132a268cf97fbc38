import { create } from "zustand";
import type { NewAccount } from "../newAccount";
import { errorText } from "../../shared/errorText";
import type { FirstRunResponse } from "../../shared/records";
import { useSessionStore } from "../session/sessionStore";
import { saveNewAccountKeys } from "./apiKeys";
import { failedSignInText, refusedSignInText } from "./signInErrors";
import { accountsApi } from "../api";

/** Accounts an older installation left behind, to be moved into the current data directory. */
export interface Migration {
  dataDir: string;
  users: string[];
}

interface GateData {
  /** The first-run check has not ended. */
  starting: boolean;
  /** The check has been started; the page runs it once. */
  checkStarted: boolean;
  noBackend: boolean;
  firstRun: boolean | null;
  migration: Migration | null;
  migrating: boolean;
  creatingAccount: boolean;
  loginError: string | null;
}

export interface GateState extends GateData {
  startUp(): Promise<void>;
  signIn(username: string, password: string): Promise<void>;
  openAccountCreation(): void;
  closeAccountCreation(): void;
  accountCreated(account: NewAccount): Promise<void>;
  /** Deletes an account the backend reports as broken; the backend checks `password` first. */
  resetAccount(userId: string, password: string): Promise<void>;
  migrate(): Promise<void>;
  skipMigration(): void;
}

export const GATE_START: GateData = {
  starting: true,
  checkStarted: false,
  noBackend: false,
  firstRun: null,
  migration: null,
  migrating: false,
  creatingAccount: false,
  loginError: null,
};

/** The accounts to migrate, when the answer offers a migration that has anything in it. */
function migrationOf(answer: FirstRunResponse): Migration | null {
  const users = Array.isArray(answer.legacy_users) ? answer.legacy_users.filter((u) => typeof u === "string") : [];
  if (answer.is_first_run !== true || typeof answer.legacy_data_dir !== "string" || users.length === 0) return null;
  return { dataDir: answer.legacy_data_dir, users };
}

export const useGateStore = create<GateState>()((set, get) => ({
  ...GATE_START,

  async startUp() {
    if (get().checkStarted) return;
    set({ checkStarted: true });
    try {
      const answer = await accountsApi.now.checkFirstRun();
      set({ migration: migrationOf(answer), firstRun: answer.is_first_run === true });
    } catch (err) {
      console.error("Failed to check first run:", err);
      if (errorText(err).includes("APPIMAGE_NO_BACKEND")) set({ noBackend: true });
      else set({ firstRun: true });
    } finally {
      set({ starting: false });
    }
  },

  async signIn(username, password) {
    set({ loginError: null });
    try {
      const answer = await accountsApi.now.authenticate(username, password);
      if (answer?.success === true && answer.user_id && answer.data_dir) {
        useSessionStore.getState().login(answer.user_id, answer.data_dir, password);
      } else {
        set({ loginError: refusedSignInText(answer) });
      }
    } catch (err) {
      console.error("Login error:", err);
      set({ loginError: failedSignInText(errorText(err)) });
    }
  },

  openAccountCreation: () => set({ creatingAccount: true }),
  closeAccountCreation: () => set({ creatingAccount: false }),

  async accountCreated({ userId, password, dataDir, apiKeys }) {
    if (apiKeys) await saveNewAccountKeys(userId, password, apiKeys);
    set({ firstRun: null, creatingAccount: false });
    useSessionStore.getState().login(userId, dataDir, password);
  },

  async resetAccount(userId, password) {
    try {
      await accountsApi.now.deleteAccount({ userId, password });
      set({ loginError: null });
    } catch (err) {
      console.error("Failed to reset account:", err);
      set({ loginError: "Failed to reset account. Please try again." });
    }
  },

  async migrate() {
    const migration = get().migration;
    if (!migration || get().migrating) return;
    set({ migrating: true });
    try {
      for (const userId of migration.users) {
        await accountsApi.now.migrateUserData(migration.dataDir, userId);
      }
      const answer = await accountsApi.now.checkFirstRun();
      set({ firstRun: answer.is_first_run === true, migration: null });
    } catch (err) {
      console.error("Migration failed:", err);
      set({ loginError: `Data migration failed: ${errorText(err)}`, migration: null });
    } finally {
      set({ migrating: false });
    }
  },

  skipMigration: () => set({ migration: null }),
}));
