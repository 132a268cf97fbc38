import { create } from "zustand";
import { errorText } from "../../shared/errorText";
import type { Wisp } from "../../shared/records";
import { invoke } from "../../shell/native";
import { loadedRoster, session } from "../../shell/ports";
import { timedInvoke } from "../../shell/timedInvoke";

export type ExitAction = "anchor" | "discard";

/** A wisp whose session could not be saved, and why. */
export interface AnchorFailure {
  wispId: string;
  name: string;
  error: string;
}

interface ExitData {
  dialogOpen: boolean;
  /** The action the dialog is carrying out. */
  busy: ExitAction | null;
  /** An unexpected failure of the action, shown in the dialog. */
  error: string | null;
  /** After Anchor: the wisps whose session was not saved. The user exits anyway or stays. */
  failures: AnchorFailure[] | null;
}

export interface ExitState extends ExitData {
  /** A request to quit or to close the main window: exit, or ask first when a conversation is at risk. */
  requestExit(): Promise<void>;
  anchorAll(): Promise<void>;
  discardAll(): Promise<void>;
  cancel(): void;
  exitAnyway(): Promise<void>;
}

export const EXIT_IDLE: ExitData = { dialogOpen: false, busy: null, error: null, failures: null };

/** Ends the process; on success no answer ever comes. */
const forceExit = () => invoke("force_exit");

/** Whom to ask before exiting: the signed-in user unless the session is locked; else nobody. */
function askingUser(): string | null {
  const { isAuthenticated, isLocked, userId } = session.get();
  return isAuthenticated && !isLocked && userId ? userId : null;
}

async function firstWispWithSession(userId: string, roster: Wisp[]): Promise<Wisp | null> {
  for (const wisp of roster) {
    try {
      const answer = await invoke("check_sessions", { userId, wispId: wisp.wisp_id });
      if (answer?.has_session === true) return wisp;
    } catch (err) {
      console.error("Failed to check sessions for wisp:", wisp.wisp_id, err);
    }
  }
  return null;
}

/** Why an anchor answer means the session was not saved; null when it was. */
function refusal(answer: unknown): string | null {
  if (typeof answer !== "object" || answer === null || (answer as { success?: unknown }).success !== false) return null;
  const error = (answer as { error?: unknown }).error;
  return typeof error === "string" && error !== "" ? error : "the session was not saved";
}

/** Runs `cmd` for every wisp at once, each with the timed call; resolves when all have ended. */
async function forEveryWisp(cmd: "anchor_session" | "discard_session", roster: Wisp[]) {
  const { userId, password } = session.get();
  const args = (w: Wisp) => ({ userId: userId ?? "", wispId: w.wisp_id, password: password ?? "" });
  const outcomes = await Promise.allSettled(roster.map((w) => timedInvoke(cmd, args(w))));
  return outcomes.map((o, i) => ({ wisp: roster[i], error: o.status === "rejected" ? errorText(o.reason) : refusal(o.value) }));
}

/**
 * Of the wisps whose anchor failed, those that still hold a session: only their conversations
 * would be lost. A wisp that had nothing to anchor is no loss; a check that fails counts as a loss.
 */
async function stillHoldingSessions(failures: AnchorFailure[]): Promise<AnchorFailure[]> {
  const { userId } = session.get();
  const held = await Promise.all(
    failures.map(async (f) => {
      try {
        const answer = await timedInvoke("check_sessions", { userId: userId ?? "", wispId: f.wispId });
        return answer?.has_session !== false;
      } catch {
        return true;
      }
    }),
  );
  return failures.filter((_, i) => held[i]);
}

export const useExitStore = create<ExitState>()((set, get) => {
  const exitNow = async () => {
    set(EXIT_IDLE);
    try {
      await forceExit();
    } catch (err) {
      console.error("force_exit failed:", err);
    }
  };

  return {
    ...EXIT_IDLE,

    async requestExit() {
      // Saving or discarding is under way and ends in the exit; quitting again must not cut it short.
      if (get().busy) return;
      const userId = askingUser();
      if (userId) {
        const atRisk = await firstWispWithSession(userId, loadedRoster.get().roster);
        // Signed out or locked meanwhile: then nobody is asked, as at the start.
        if (atRisk && askingUser() === userId) {
          set({ dialogOpen: true });
          return;
        }
      }
      await forceExit().catch(() => {});
    },

    async anchorAll() {
      if (get().busy) return;
      set({ busy: "anchor", error: null });
      try {
        const outcomes = await forEveryWisp("anchor_session", loadedRoster.get().roster);
        const refused: AnchorFailure[] = [];
        for (const { wisp, error } of outcomes) {
          if (error === null) continue;
          console.warn(`Failed to anchor ${wisp.name}:`, error);
          refused.push({ wispId: wisp.wisp_id, name: wisp.name, error });
        }
        const failures = await stillHoldingSessions(refused);
        if (failures.length > 0) {
          set({ busy: null, failures });
          return;
        }
        await exitNow();
      } catch (err) {
        console.error("Failed to anchor sessions:", err);
        set({ busy: null, error: errorText(err) });
      }
    },

    async discardAll() {
      if (get().busy) return;
      set({ busy: "discard", error: null });
      try {
        const outcomes = await forEveryWisp("discard_session", loadedRoster.get().roster);
        for (const { wisp, error } of outcomes) if (error !== null) console.warn(`Failed to discard ${wisp.name}:`, error);
        await exitNow();
      } catch (err) {
        console.error("Failed to discard sessions:", err);
        set({ busy: null, error: errorText(err) });
      }
    },

    cancel() {
      if (!get().busy) set(EXIT_IDLE);
    },

    exitAnyway: exitNow,
  };
});
