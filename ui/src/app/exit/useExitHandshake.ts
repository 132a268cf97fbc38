import { useEffect } from "react";
import { listen, onCloseRequested } from "../../shell/native";
import { session } from "../../shell/ports";
import { holdSubscription } from "../../shell/subscription";
import { useExitStore } from "./exitStore";

const requestExit = () => void useExitStore.getState().requestExit();

/**
 * The page's side of the exit: every "app-exit-requested" runs the exit decision, and while a
 * user is signed in so does the main window's close button, which the shell then holds.
 */
export function useExitHandshake() {
  const signedIn = session.use((s) => s.isAuthenticated);

  useEffect(() => holdSubscription(listen("app-exit-requested", requestExit), "Failed to listen for exit requests:"), []);

  useEffect(() => {
    if (!signedIn) return;
    return holdSubscription(onCloseRequested(requestExit), "Failed to hold the window's close request:");
  }, [signedIn]);
}
