import { useEffect } from "react";
import { listen } from "../shell/native";
import { session } from "../shell/ports";
import { holdSubscription } from "../shell/subscription";
import { readModelChange, useRosterStore } from "./rosterStore";
import { wispsApi } from "./api";

/** The platform the web view reports; the text-to-speech server needs starting by hand only on Windows. */
const isWindows = () => typeof navigator !== "undefined" && navigator.platform === "Win32";

/**
 * Loads the roster after sign-in and whenever the signed-in user changes. A session restored
 * after a reload has no password until it is unlocked, so the load waits for the unlock.
 */
export function useRosterLoadOnSignIn() {
  const userId = session.use((s) => (s.isAuthenticated ? s.userId : null));
  const hasPassword = session.use((s) => s.password !== null);

  useEffect(() => {
    const password = session.get().password;
    if (!userId || password === null) return;
    void useRosterStore.getState().loadRoster(userId, password);
    if (isWindows()) wispsApi.now.startWsl2TtsServer().catch(() => {});
  }, [userId, hasPassword]);
}

/** Keeps each wisp's model in the roster in step with "wisp-model-changed" from the chat screens. */
export function useModelChangeEvents() {
  useEffect(
    () =>
      holdSubscription(
        listen("wisp-model-changed", ({ payload }) => {
          const change = readModelChange(payload);
          if (change) useRosterStore.getState().applyModelChange(change);
          else console.warn("Ignored a malformed wisp-model-changed event:", payload);
        }),
        "Failed to listen for model changes:",
      ),
    [],
  );
}
