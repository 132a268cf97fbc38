import { create } from "zustand";
import { persist } from "zustand/middleware";
import type { Wisp } from "../shared/records";
import { pageSessionStorage } from "../shared/sessionStorage";

/** Local-storage key of the order in which each user arranged their wisps. */
export const WISP_ORDER_STORAGE_KEY = "wisps-order-storage";

interface OrderData {
  /** User id → that user's wisp ids in display order. */
  orderByUser: Record<string, string[]>;
}

export interface WispOrderState extends OrderData {
  setWispOrder(userId: string, wispIds: string[]): void;
  getWispOrder(userId: string): string[];
}

/** Keeps only well-formed entries of what local storage held: a list of texts per user. */
function readOrders(saved: unknown): Record<string, string[]> {
  const orders: Record<string, string[]> = {};
  const byUser = (saved as Partial<OrderData> | null)?.orderByUser;
  if (typeof byUser !== "object" || byUser === null || Array.isArray(byUser)) return orders;
  for (const [userId, ids] of Object.entries(byUser)) {
    if (Array.isArray(ids)) orders[userId] = ids.filter((id): id is string => typeof id === "string");
  }
  return orders;
}

/** Makes an order store; the page uses the one below, tests make fresh ones to model a reload. */
export function createWispOrderStore(storage: () => Storage = () => window.localStorage) {
  return create<WispOrderState>()(
    persist(
      (set, get) => ({
        orderByUser: {},
        setWispOrder: (userId, wispIds) => set((s) => ({ orderByUser: { ...s.orderByUser, [userId]: [...wispIds] } })),
        getWispOrder: (userId) => (Object.hasOwn(get().orderByUser, userId) ? get().orderByUser[userId] : []),
      }),
      {
        name: WISP_ORDER_STORAGE_KEY,
        storage: pageSessionStorage<OrderData>(storage),
        partialize: (s): OrderData => ({ orderByUser: s.orderByUser }),
        merge: (saved, current) => ({ ...current, orderByUser: readOrders(saved) }),
      },
    ),
  );
}

export const useWispOrderStore = createWispOrderStore();

/**
 * The roster in the user's arranged order: the stored ids still in the roster, in stored
 * order, then every other wisp in roster order. Ids of wisps that are gone are skipped, not
 * dropped from storage: the stored list changes only when the user arranges the wisps again.
 */
export function orderWisps(roster: Wisp[], stored: string[]): Wisp[] {
  if (stored.length === 0) return roster;
  const byId = new Map(roster.map((w) => [w.wisp_id, w]));
  const placed = new Set<string>();
  const ordered: Wisp[] = [];
  for (const id of stored) {
    const w = byId.get(id);
    if (w && !placed.has(id)) {
      placed.add(id);
      ordered.push(w);
    }
  }
  return [...ordered, ...roster.filter((w) => !placed.has(w.wisp_id))];
}
