import { useEffect, useState } from "react";
import type { Connection, Wisp } from "../shared/records";
import { chatApi } from "./api";

/**
 * The network connections shown in P2P mode: those of the first roster wisp selected in Chat,
 * or of the first wisp when none is. Read again whenever the roster or the selection changes.
 */
export function useConnections(active: boolean, userId: string | null, roster: Wisp[], selection: string[]): Connection[] {
  const [connections, setConnections] = useState<Connection[]>([]);

  useEffect(() => {
    if (!active || !userId || roster.length === 0) return;
    const wisp = roster.find((w) => selection.includes(w.wisp_id)) ?? roster[0];
    let stale = false;
    chatApi.now.connections(wisp.wisp_id).then(
      (answer) => {
        if (!stale && answer?.success === true && Array.isArray(answer.connections)) setConnections(answer.connections as Connection[]);
      },
      (err) => console.error("Failed to fetch connections:", err),
    );
    // An answer for an earlier wisp or roster must not replace a newer one.
    return () => {
      stale = true;
    };
  }, [active, userId, roster, selection]);

  return connections;
}
