import { useCallback, useState } from "react";
import type { Wisp } from "../shared/records";
import { useLatest } from "../shared/useLatest";
import { ConnectView, initialConnectState, type ConnectState } from "./ConnectView";

/**
 * The Connect view with its state held here, for the screen that hosts it: the state outlives
 * switching the host's views, as long as this stays mounted, and belongs to one wisp: another
 * wisp starts from nothing, so no list, error or action of the one before shows under it.
 */
export function ConnectPanel({ wisp, active }: { wisp: Wisp | null; active: boolean }) {
  const wispId = wisp?.wisp_id ?? null;
  const [held, setHeld] = useState<{ wispId: string | null; state: ConnectState }>({ wispId, state: initialConnectState });
  const state = held.wispId === wispId ? held.state : initialConnectState;
  const current = useLatest(wispId);
  const setState = useCallback(
    (change: (s: ConnectState) => ConnectState) => {
      if (current.current !== wispId) return; // a late answer for the wisp shown before
      setHeld((h) => ({ wispId, state: change(h.wispId === wispId ? h.state : initialConnectState) }));
    },
    [wispId, current],
  );
  return <ConnectView key={wispId ?? ""} wisp={wisp} active={active} state={state} setState={setState} />;
}
