import { useCallback, useState } from "react";
import type { Wisp } from "../shared/records";
import { ConnectView, initialConnectState, type ConnectState } from "./ConnectView";

/**
 * The Connect view with its state held here, for the screen that hosts it: the state outlives
 * switching the host's views, as long as this stays mounted.
 */
export function ConnectPanel({ wisp, active }: { wisp: Wisp | null; active: boolean }) {
  const [state, setRaw] = useState<ConnectState>(initialConnectState);
  const setState = useCallback((change: (s: ConnectState) => ConnectState) => setRaw(change), []);
  return <ConnectView wisp={wisp} active={active} state={state} setState={setState} />;
}
