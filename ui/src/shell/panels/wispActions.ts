// The frame's actions that change the roster, handed to the screens of the tabs.
import { useChatMessageStore } from "../../chat/messageStore";
import { errorText } from "../../shared/errorText";
import type { Wisp } from "../../shared/records";
import { invoke } from "../native";
import { reloadRoster, useRosterStore } from "../roster/rosterStore";
import { useSessionStore } from "../session/sessionStore";

/** The signed-in user and password, or a failure for an action that cannot run without them. */
function credentials(): { userId: string; password: string } {
  const { userId, password } = useSessionStore.getState();
  if (!userId || password === null) throw "Not signed in";
  return { userId, password };
}

/** What the create-wisp wizard hands over. */
export interface NewWispValues {
  name: string;
  genesisPrompt: string;
  aiProvider: string;
  aiModel: string;
  voiceModel: string;
  ownerPubkey: string;
  favoriteColor: string;
  encryptGenesis?: boolean;
  avatarFile?: string | null;
  generateAvatar?: boolean;
  avatarStyle?: string | null;
}

/** Creates a wisp, then loads the roster again. A failure goes back to the wizard. */
export async function createWisp(values: NewWispValues): Promise<void> {
  const { userId, password } = credentials();
  await invoke("create_wisp", {
    userId,
    name: values.name,
    genesisPrompt: values.genesisPrompt,
    aiProvider: values.aiProvider,
    aiModel: values.aiModel,
    voiceModel: values.voiceModel,
    ownerPubkey: values.ownerPubkey,
    password,
    encryptGenesis: values.encryptGenesis ?? false,
    favoriteColor: values.favoriteColor,
    avatarFile: values.avatarFile ?? null,
    generateAvatar: values.generateAvatar ?? false,
    avatarStyle: values.avatarStyle ?? null,
  });
  await reloadRoster();
}

/** Settings a wisp card may change; each is optional. */
export interface WispConfigChanges {
  ai_model?: string;
  voice_model?: string;
  favorite_color?: string;
  tts_enabled?: boolean;
  evaluation_model?: string;
}

/** The chain-state service's two operations that a settings change needs. */
export interface ChainStateAccess {
  invalidateCache(wispId: string): void;
  loadChainState(wispId: string, force?: boolean): Promise<unknown>;
}

/**
 * Changes a wisp's settings on the backend, then in the roster, then has its chain state read
 * afresh. A failure is handed back to the caller and changes nothing in the page.
 */
export async function updateWispConfig(wispId: string, changes: WispConfigChanges, chainState: ChainStateAccess): Promise<void> {
  const { userId, password } = credentials();
  const given = Object.entries({
    aiModel: changes.ai_model,
    voiceModel: changes.voice_model,
    favoriteColor: changes.favorite_color,
    ttsEnabled: changes.tts_enabled,
    evaluationModel: changes.evaluation_model,
  }).filter(([, v]) => v !== undefined);
  try {
    const answer = await invoke("update_wisp_config", { userId, wispId, ...Object.fromEntries(given), password });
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

interface DeleteAnswer {
  success?: unknown;
  swept_sats?: unknown;
  error?: unknown;
}

/** The satoshis as BCH with all eight decimals. */
export const satsToBch = (sats: number) => (sats / 100_000_000).toFixed(8);

/** Deletes a wisp, sweeping its funds first when an address is given, and tells the user how it went. */
export async function deleteWisp(wispId: string, typedPassword: string, sweepAddress: string): Promise<void> {
  const { userId } = credentials();
  try {
    const answer = await invoke<DeleteAnswer | null>("delete_wisp", {
      userId,
      wispId,
      password: typedPassword,
      sweepAddress: sweepAddress === "" ? null : sweepAddress,
    });
    if (answer?.success === true) {
      if (typeof answer.swept_sats === "number" && answer.swept_sats > 0) {
        window.alert(`Swept ${satsToBch(answer.swept_sats)} BCH before deletion.`);
      }
    } else {
      console.error("Failed to delete wisp:", answer?.error);
      window.alert(`Failed to delete wisp: ${typeof answer?.error === "string" ? answer.error : "no reason given"}`);
    }
  } catch (err) {
    console.error("Error deleting wisp:", err);
    window.alert(`Error deleting wisp: ${errorText(err)}`);
  }
}

interface RecallAnswer {
  success?: unknown;
  content?: unknown;
  block_type?: unknown;
  timestamp?: unknown;
}

/** Puts the wisp's most recent message, or its last session summary, into its conversation. */
export async function recallLast(wisp: Wisp): Promise<void> {
  try {
    const { userId, password } = credentials();
    const answer = await invoke<RecallAnswer | null>("recall_last_context", { userId, wispId: wisp.wisp_id, password });
    if (answer?.success !== true || typeof answer.content !== "string" || answer.content === "") return;
    const when = typeof answer.timestamp === "string" || typeof answer.timestamp === "number" ? new Date(answer.timestamp) : null;
    useChatMessageStore.getState().addMessage(wisp.wisp_id, {
      id: `recalled-${Date.now()}`,
      sender: "wisp",
      wispName: wisp.name,
      content: answer.block_type === "SUMMARY" ? `📋 *Last session summary:*\n\n${answer.content}` : answer.content,
      timestamp: when && !Number.isNaN(when.getTime()) ? when : new Date(),
    });
  } catch (err) {
    console.error("Failed to recall last context:", err);
  }
}
