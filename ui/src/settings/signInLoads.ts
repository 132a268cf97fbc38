// What the Settings tab reads for its cards is asked for at sign-in, as it was when every tab was
// built with the frame: the tab is now built when first opened, and each card then takes the answer
// read at sign-in (once; any later load asks afresh).
import { session } from "../shell/ports";
import { settingsApi } from "./api";

const LOADS = ["configuredApiKeys", "blockPreferences", "googleTtsPath", "decisionConfig", "memoryConfig", "gpuStatus"] as const;
export type SignInLoad = (typeof LOADS)[number];

const early = new Map<SignInLoad, { userId: string; answer: Promise<unknown> }>();

/** Starts the Settings tab's loads for the user who signed in; answers wait for the cards. */
export function startSettingsLoads(userId: string) {
  early.clear();
  for (const load of LOADS) {
    const answer: Promise<unknown> = settingsApi.now[load]();
    answer.catch(() => {}); // a failure is the card's to report, when it takes the answer
    early.set(load, { userId, answer });
  }
}

/** The answer read at sign-in for this user, the first time it is asked for; else a fresh load. */
export function signInLoad<T>(load: SignInLoad, fresh: () => Promise<T>): Promise<T> {
  const kept = early.get(load);
  early.delete(load);
  return kept && kept.userId === session.get().userId ? (kept.answer as Promise<T>) : fresh();
}
