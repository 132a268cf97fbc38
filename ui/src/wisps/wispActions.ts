// The frame's actions that change the roster, handed to the screens of the tabs.
import { formatBch } from "../shared/amounts";
import { errorText } from "../shared/errorText";
import { refusedBeforeSending } from "../shared/spendOutcome";
import type { Wisp } from "../shared/records";
import type { ChainStateAccess } from "../shell/frame/chainState";
import { useRosterStore } from "./rosterStore";
import { wispsApi } from "./api";

/** Settings a wisp card may change; each is optional. */
export interface WispConfigChanges {
  ai_model?: string;
  voice_model?: string;
  favorite_color?: string;
  tts_enabled?: boolean;
  evaluation_model?: string;
}

/**
 * Changes a wisp's settings on the backend, then in the roster, then has its chain state read
 * afresh. A failure is handed back to the caller and changes nothing in the page.
 */
export async function updateWispConfig(wispId: string, changes: WispConfigChanges, chainState: ChainStateAccess): Promise<void> {
  const given = Object.entries({
    aiModel: changes.ai_model,
    voiceModel: changes.voice_model,
    favoriteColor: changes.favorite_color,
    ttsEnabled: changes.tts_enabled,
    evaluationModel: changes.evaluation_model,
  }).filter(([, v]) => v !== undefined);
  try {
    const answer = await wispsApi.now.updateWispConfig(wispId, Object.fromEntries(given));
    console.log("Wisp config updated:", answer);
  } catch (err) {
    console.error("Failed to update wisp config:", err);
    throw err;
  }
  // The backend keeps a setting that was sent empty, so the roster does too.
  const patch: Partial<Wisp> = {};
  for (const key of ["ai_model", "voice_model", "favorite_color", "evaluation_model"] as const) {
    const value = changes[key];
    if (value) patch[key] = value;
  }
  if (changes.tts_enabled !== undefined) patch.tts_enabled = changes.tts_enabled;
  useRosterStore.getState().patchWisp(wispId, patch);
  chainState.invalidateCache(wispId);
  await chainState.loadChainState(wispId, true);
}

/** The single-conversation view reports the model that answered. */
export function changeModel(wispId: string, model: string) {
  const wisp = useRosterStore.getState().roster.find((w) => w.wisp_id === wispId);
  if (!wisp || wisp.ai_model === model) return;
  useRosterStore.getState().patchWisp(wispId, { ai_model: model });
  console.log(`Model changed for ${wisp.name}: ${wisp.ai_model} → ${model}`);
}

/** How a deletion went: done, refused (nothing happened), or unknown while a sweep's answer is missing. */
export type DeleteOutcome = { kind: "deleted"; message: string | null } | { kind: "refused"; message: string } | { kind: "unknown"; why: string };

/**
 * Deletes a wisp, sweeping its funds first when an address is given. A sweep's lost answer (or a
 * failure that does not prove nothing was sent) is an unknown outcome, never a failure: the money
 * may have left.
 */
export async function deleteWisp(wispId: string, typedPassword: string, sweepAddress: string): Promise<DeleteOutcome> {
  const sweeping = sweepAddress !== "";
  try {
    const answer = await wispsApi.now.deleteWisp(wispId, typedPassword, sweeping ? sweepAddress : null);
    if (answer?.success === true) {
      const swept = typeof answer.swept_sats === "number" && answer.swept_sats > 0;
      return { kind: "deleted", message: swept ? `Swept ${formatBch(answer.swept_sats as number)} BCH before deletion.` : null };
    }
    const error = typeof answer?.error === "string" && answer.error ? answer.error : "no reason given";
    console.error("Failed to delete wisp:", error);
    if (sweeping && !refusedBeforeSending(error)) return { kind: "unknown", why: error };
    return { kind: "refused", message: `Failed to delete wisp: ${error}` };
  } catch (err) {
    console.error("Error deleting wisp:", err);
    if (sweeping && !refusedBeforeSending(errorText(err))) return { kind: "unknown", why: errorText(err) };
    return { kind: "refused", message: `Error deleting wisp: ${errorText(err)}` };
  }
}
