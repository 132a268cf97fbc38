import { create } from "zustand";
import { persist } from "zustand/middleware";
import { isValidTimeout, loadAutoLockSettings, saveAutoLockSettings } from "./autoLockSettings";
import { pageSessionStorage } from "../../shared/sessionStorage";
import { accountsApi } from "../api";

export const SESSION_STORAGE_KEY = "wisps-auth-storage";

/** A network-hub token of one wisp; `expires_at` is in seconds since the epoch. */
export interface NftToken {
  wisp_id: string;
  token: string;
  expires_at: number;
}

/** A token this close to its expiry no longer counts as valid. */
const TOKEN_MARGIN_SECONDS = 60;

interface SessionData {
  isAuthenticated: boolean;
  isLocked: boolean;
  userId: string | null;
  dataDir: string | null;
  /** The master password: in memory only, never in any browser storage. */
  password: string | null;
  autoLockEnabled: boolean;
  autoLockTimeout: number;
  nftTokens: Record<string, NftToken>;
}

export interface SessionState extends SessionData {
  login(userId: string, dataDir: string, password: string): void;
  logout(): void;
  lock(): void;
  /** Resolves true, and unlocks, when the backend accepts `password` for the signed-in user. */
  unlock(password: string): Promise<boolean>;
  /** Replaces the held master password after it was changed on the backend. */
  setPassword(password: string): void;
  setAutoLockSettings(enabled: boolean, minutes: number): void;
  setNftToken(wispId: string, token: string, expiresAt: number): void;
  getNftToken(wispId: string): NftToken | null;
  clearNftToken(wispId: string): void;
  clearAllNftTokens(): void;
  isNftTokenValid(wispId: string): boolean;
}

type Persisted = Omit<SessionData, "password">;

const SIGNED_OUT = { isAuthenticated: false, isLocked: false, userId: null, dataDir: null, password: null };

const isText = (v: unknown): v is string => typeof v === "string" && v !== "";

function readTokens(saved: unknown): Record<string, NftToken> {
  const tokens: Record<string, NftToken> = {};
  if (typeof saved !== "object" || saved === null) return tokens;
  for (const [wispId, entry] of Object.entries(saved)) {
    const t = entry as Partial<NftToken> | null;
    if (t && isText(t.token) && typeof t.expires_at === "number") {
      tokens[wispId] = { wisp_id: wispId, token: t.token, expires_at: t.expires_at };
    }
  }
  return tokens;
}

/**
 * Takes what the page's session storage held from before a reload, trusting nothing in it.
 * The password never survives a reload, so a mirrored signed-in session without it in memory
 * starts signed out: the user signs in again.
 */
function restoreSession(saved: unknown, current: SessionState): SessionState {
  const s = (typeof saved === "object" && saved !== null ? saved : {}) as Partial<Record<keyof Persisted, unknown>>;
  const restored = {
    autoLockEnabled: typeof s.autoLockEnabled === "boolean" ? s.autoLockEnabled : current.autoLockEnabled,
    autoLockTimeout: isValidTimeout(s.autoLockTimeout) ? s.autoLockTimeout : current.autoLockTimeout,
    nftTokens: readTokens(s.nftTokens),
  };
  if (s.isAuthenticated !== true || !isText(s.userId) || current.password === null)
    return { ...current, ...restored, ...SIGNED_OUT };
  return {
    ...current,
    ...restored,
    isAuthenticated: true,
    userId: s.userId,
    dataDir: typeof s.dataDir === "string" ? s.dataDir : null,
    isLocked: s.isLocked === true,
  };
}

/**
 * After a sign-in the backend holds the password it checked, so that later calls are checked
 * cheaply; a lock or sign-out ends that. Not waited for: the page's own state changes at once,
 * and a failed call only means the backend keeps checking cheaply until the next sign-in.
 */
function backendForgetsPassword() {
  void Promise.resolve()
    .then(() => accountsApi.now.forgetPassword())
    .catch((err: unknown) => console.warn("The backend could not forget the password:", err));
}

/** Makes a session store; the page uses the one below, tests make fresh ones to model a reload. */
export function createSessionStore() {
  return create<SessionState>()(
    persist(
      (set, get) => ({
        ...SIGNED_OUT,
        ...loadAutoLockSettings(),
        nftTokens: {},

        login: (userId, dataDir, password) => set({ isAuthenticated: true, isLocked: false, userId, dataDir, password }),
        logout: () => {
          set({ ...SIGNED_OUT, nftTokens: {} });
          backendForgetsPassword();
        },
        lock: () => {
          set({ isLocked: true });
          backendForgetsPassword();
        },

        async unlock(password) {
          const { userId, isAuthenticated } = get();
          if (!isAuthenticated || !userId) return false;
          let accepted = false;
          try {
            const answer = await accountsApi.now.authenticate(userId, password);
            accepted = answer?.success === true;
          } catch {
            accepted = false;
          }
          // The user may have signed out while the check ran.
          if (!accepted || get().userId !== userId || !get().isAuthenticated) return false;
          set({ isLocked: false, password });
          return true;
        },

        setPassword(password) {
          if (get().isAuthenticated) set({ password });
        },

        setAutoLockSettings(enabled, minutes) {
          saveAutoLockSettings({ autoLockEnabled: enabled, autoLockTimeout: minutes });
          set({ autoLockEnabled: enabled, autoLockTimeout: minutes });
        },

        setNftToken: (wispId, token, expiresAt) =>
          set((s) => ({ nftTokens: { ...s.nftTokens, [wispId]: { wisp_id: wispId, token, expires_at: expiresAt } } })),
        getNftToken: (wispId) => get().nftTokens[wispId] ?? null,
        clearNftToken: (wispId) =>
          set((s) => {
            const { [wispId]: _gone, ...rest } = s.nftTokens;
            return { nftTokens: rest };
          }),
        clearAllNftTokens: () => set({ nftTokens: {} }),
        isNftTokenValid(wispId) {
          const entry = get().nftTokens[wispId];
          return !!entry && entry.expires_at > Date.now() / 1000 + TOKEN_MARGIN_SECONDS;
        },
      }),
      {
        name: SESSION_STORAGE_KEY,
        storage: pageSessionStorage<Persisted>(),
        partialize: (s): Persisted => ({
          isAuthenticated: s.isAuthenticated,
          isLocked: s.isLocked,
          userId: s.userId,
          dataDir: s.dataDir,
          autoLockEnabled: s.autoLockEnabled,
          autoLockTimeout: s.autoLockTimeout,
          nftTokens: s.nftTokens,
        }),
        merge: restoreSession,
      },
    ),
  );
}

export const useSessionStore = createSessionStore();
