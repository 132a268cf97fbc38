import { useEffect, useRef, useState } from "react";
import { answerError } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import { useLatest } from "../shared/useLatest";
import { socialApi } from "./api";
import { openHubSocket, type HubBlock, type HubSocket } from "./hub";
import { localList, succeeded } from "./turns";

/**
 * The network session of a conversation and its hub socket: made on the first start and kept while
 * the screen lives; the blocks other owners post arrive through `onBlock`.
 */
export function useHubSession(onBlock: (block: HubBlock) => void) {
  const [sessionId, setSessionId] = useState<string | null>(null);
  const [hubConnected, setHubConnected] = useState(false);
  const socket = useRef<HubSocket | null>(null);
  const onBlockRef = useLatest(onBlock);
  useEffect(() => () => socket.current?.close(), []);

  return {
    sessionId,
    hubConnected,
    /** Settles once the socket has logged in (at once without a socket): a turn is posted after. */
    ready: async () => {
      await socket.current?.ready;
    },
    /** The session: made now, its socket opened, when there is none yet. A refusal throws. */
    ensure: async (selected: Wisp[], invited: string[], signer: { userId: string; password: string }): Promise<string> => {
      if (sessionId) return sessionId;
      const made = await socialApi.now.createSession(selected[0].wisp_id, localList(selected), invited.join(","));
      if (!succeeded(made) || typeof made?.session_id !== "string" || !made.session_id) {
        throw new Error(answerError(made) || "Failed to create P2P session");
      }
      const sid = made.session_id;
      setSessionId(sid);
      socket.current?.close();
      socket.current = openHubSocket(sid, { ...signer, wispId: selected[0].wisp_id }, {
        onConnected: setHubConnected,
        onBlock: (b) => onBlockRef.current(b),
      });
      return sid;
    },
  };
}
