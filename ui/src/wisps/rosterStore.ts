import { create } from "zustand";
import type { Wisp } from "../shared/records";
import { session } from "../shell/ports";
import { wispsApi } from "./api";
import { hasCredentials } from "../shell/api";

/** Payload of the page event "wisp-model-changed". */
export interface ModelChange {
  wispId: string;
  newModel: string;
  newProvider?: string;
}

export interface RosterState {
  /** The signed-in user's wisps. Kept across sign-out, unseen, until the next load. */
  roster: Wisp[];
  rosterLoading: boolean;
  /** Why the last load failed; null when it did not. */
  rosterError: unknown;
  loadRoster(userId: string, password: string): Promise<void>;
  setRoster(roster: Wisp[]): void;
  /** Changes the given fields of one wisp's entry; other entries stay as they are. */
  patchWisp(wispId: string, patch: Partial<Wisp>): void;
  applyModelChange(change: ModelChange): void;
}

// Only the newest load may write its answer: a slow load for a user who has since
// signed out must not replace the roster of the one now signed in.
let latestLoad = 0;

export const useRosterStore = create<RosterState>()((set, get) => ({
  roster: [],
  rosterLoading: false,
  rosterError: null,

  async loadRoster(userId, password) {
    const load = ++latestLoad;
    set({ rosterLoading: true, rosterError: null });
    try {
      const answer = await wispsApi.now.listWispsOf({ userId, password });
      if (!Array.isArray(answer)) throw `list_wisps answered ${JSON.stringify(answer)} instead of a list`;
      if (load === latestLoad) set({ roster: answer });
    } catch (err) {
      if (load !== latestLoad) return;
      console.error("Failed to load wisps:", err);
      set({ rosterError: err ?? "Unknown error" });
    } finally {
      if (load === latestLoad) set({ rosterLoading: false });
    }
  },

  setRoster: (roster) => set({ roster }),

  patchWisp: (wispId, patch) => set((s) => ({ roster: s.roster.map((w) => (w.wisp_id === wispId ? { ...w, ...patch } : w)) })),

  applyModelChange: ({ wispId, newModel, newProvider }) =>
    get().patchWisp(wispId, { ai_model: newModel, ...(newProvider !== undefined && { ai_provider: newProvider }) }),
}));

/** Loads the signed-in user's roster again; does nothing while nobody is signed in with a password. */
export async function reloadRoster(): Promise<void> {
  const { userId, password } = session.get();
  if (userId && password !== null) await useRosterStore.getState().loadRoster(userId, password);
}

/**
 * Reads the roster again in place, without the loading screen, so the screens keep their state
 * (an open message, say) while wisps come back from a restore or an import.
 */
export async function refreshRoster(): Promise<void> {
  if (!hasCredentials()) return;
  const answer = await wispsApi.now.listWisps().catch((err) => console.error("Failed to load wisps:", err));
  if (Array.isArray(answer)) useRosterStore.getState().setRoster(answer);
}

/** Reads a "wisp-model-changed" payload; null when it is not one. */
export function readModelChange(payload: unknown): ModelChange | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { wispId, newModel, newProvider } = payload as Record<string, unknown>;
  if (typeof wispId !== "string" || typeof newModel !== "string") return null;
  if (newProvider !== undefined && newProvider !== null && typeof newProvider !== "string") return null;
  return { wispId, newModel, ...(typeof newProvider === "string" && { newProvider }) };
}
