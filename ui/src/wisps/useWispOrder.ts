import { useEffect, useMemo } from "react";
import type { Wisp } from "../shared/records";
import { orderWisps, useWispOrderStore } from "./wispOrderStore";

/**
 * The roster in the order the user arranged it. A user with wisps but no stored order gets the
 * roster's order stored, checked again whenever the user or the number of wisps changes.
 */
export function useWispOrder(userId: string | null, roster: Wisp[]): Wisp[] {
  // The stored list itself, not a fresh empty one, so the selection stays stable between renders.
  const stored = useWispOrderStore((s) => (userId && Object.hasOwn(s.orderByUser, userId) ? s.orderByUser[userId] : undefined));
  const count = roster.length;

  useEffect(() => {
    if (!userId || count === 0) return;
    const store = useWispOrderStore.getState();
    if (store.getWispOrder(userId).length === 0) store.setWispOrder(userId, roster.map((w) => w.wisp_id));
    // Only a change of user or of the number of wisps stores anew, not a change within the roster.
  }, [userId, count]); // eslint-disable-line react-hooks/exhaustive-deps

  return useMemo(() => (userId && stored ? orderWisps(roster, stored) : roster), [userId, roster, stored]);
}
