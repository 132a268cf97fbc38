import { createContext, useContext, useEffect, type ReactNode } from "react";
import { create } from "zustand";
import { listen } from "../shell/native";
import { session } from "../shell/ports";
import { hasCredentials } from "../shell/api";
import { chatApi } from "./api";

const FRESH_MS = 55000;
const REFRESH_MS = 60000;

export interface ChainData {
  active_context: unknown;
  short_term_memory: unknown;
}
interface Entry {
  data: ChainData;
  hash: string;
  timestamp: number;
}
interface ChainEvent {
  event_type?: string;
  wisp_id?: string;
  payload?: unknown;
}

export interface ChainState {
  cacheVersion: number;
  lastEvent: ChainEvent | null;
  getChainState(wispId: string): ChainData | null;
  loadChainState(wispId: string, force?: boolean): Promise<ChainData | null>;
  invalidateCache(wispId: string): void;
  updateCache(wispId: string, data: ChainData): void;
  isLoading(wispId: string): boolean;
  startWatching(wispId: string): Promise<void>;
  stopWatching(wispId: string): Promise<void>;
}

// The cache and the sets live beside the store: only `cacheVersion` and `lastEvent` make screens render.
const cache = new Map<string, Entry>();
const accessed = new Set<string>();
const watched = new Set<string>();
const inFlight = new Set<string>();

async function fetchPreview(wispId: string): Promise<{ data: ChainData; hash: string } | null> {
  if (!hasCredentials()) return null;
  try {
    const answer = (await chatApi.now.contextPreview(wispId)) as Record<string, unknown> | null;
    if (answer?.success !== true) {
      console.error("Failed to fetch chain state:", answer?.error);
      return null;
    }
    return {
      data: { active_context: answer.active_context, short_term_memory: answer.short_term_memory },
      hash: typeof answer.content_hash === "string" ? answer.content_hash : "",
    };
  } catch (err) {
    console.error("Error fetching chain state:", err);
    return null;
  }
}

export const useChainStateStore = create<ChainState>()((set) => {
  const bump = () => set((s) => ({ cacheVersion: s.cacheVersion + 1 }));
  return {
    cacheVersion: 0,
    lastEvent: null,
    getChainState: (wispId) => {
      const entry = cache.get(wispId);
      if (!entry) return null;
      accessed.add(wispId);
      return entry.data;
    },
    loadChainState: async (wispId, force = false) => {
      accessed.add(wispId);
      const started = Date.now();
      const entry = cache.get(wispId);
      if (entry && !force && started - entry.timestamp < FRESH_MS) return entry.data;
      if (inFlight.has(wispId)) return entry?.data ?? null;
      inFlight.add(wispId);
      try {
        const result = await fetchPreview(wispId);
        if (!result) return cache.get(wispId)?.data ?? null;
        const now = cache.get(wispId);
        if (!now || now.hash !== result.hash || force) {
          cache.set(wispId, { ...result, timestamp: started });
          bump();
        } else {
          now.timestamp = started;
        }
        return result.data;
      } finally {
        inFlight.delete(wispId);
      }
    },
    invalidateCache: (wispId) => {
      cache.delete(wispId);
      bump();
    },
    updateCache: (wispId, data) => {
      cache.set(wispId, { data, hash: cache.get(wispId)?.hash ?? "local-update", timestamp: Date.now() });
      bump();
    },
    isLoading: (wispId) => inFlight.has(wispId),
    startWatching: async (wispId) => {
      if (!hasCredentials() || watched.has(wispId)) return;
      try {
        await chatApi.now.startEventWatcher(wispId);
        watched.add(wispId);
        console.info(`[ChainState] Started watching events for wisp ${wispId}`);
      } catch (err) {
        console.error(`[ChainState] Failed to start event watcher for ${wispId}`, err);
      }
    },
    stopWatching: async (wispId) => {
      if (!session.get().userId || !watched.has(wispId)) return;
      try {
        await chatApi.now.stopEventWatcher(wispId);
        watched.delete(wispId);
        console.info(`[ChainState] Stopped watching events for wisp ${wispId}`);
      } catch (err) {
        console.error(`[ChainState] Failed to stop event watcher for ${wispId}`, err);
      }
    },
  };
});

async function onEvent(payload: ChainEvent) {
  console.info("[ChainState] Received event:", payload?.event_type, "for wisp:", payload?.wisp_id);
  useChainStateStore.setState({ lastEvent: payload ?? null });
  const wispId = payload?.wisp_id;
  if (typeof wispId !== "string") return;
  cache.delete(wispId);
  useChainStateStore.setState((s) => ({ cacheVersion: s.cacheVersion + 1 }));
  if (!accessed.has(wispId)) return;
  const result = await fetchPreview(wispId);
  if (!result) return;
  cache.set(wispId, { ...result, timestamp: Date.now() });
  useChainStateStore.setState((s) => ({ cacheVersion: s.cacheVersion + 1 }));
}

/** Stops the watches of the user who leaves and forgets what was cached for them. */
async function forgetUser(userId: string | null) {
  const wisps = [...watched];
  watched.clear();
  cache.clear();
  accessed.clear();
  if (!userId) return;
  for (const wispId of wisps) await chatApi.now.stopEventWatcherOf(userId, wispId).catch(() => undefined);
}

const Inside = createContext(false);

/** The page's one cache of context previews and the chain watches of the wisps screens look at. */
export function ChainStateProvider({ children }: { children: ReactNode }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);

  useEffect(() => {
    const off = listen<ChainEvent>("chain-state-event", (e) => void onEvent(e.payload)).catch((err) => {
      console.error("[ChainState] Failed to set up event listener:", err);
      return () => {};
    });
    console.info("[ChainState] Event listener set up");
    return () => void off.then((f) => f());
  }, []);

  useEffect(() => () => void forgetUser(userId), [userId]);

  useEffect(() => {
    if (!userId || !password) return;
    const timer = setInterval(() => {
      for (const wispId of accessed) {
        const entry = cache.get(wispId);
        if (entry && Date.now() - entry.timestamp < FRESH_MS) continue;
        void fetchPreview(wispId).then((result) => {
          if (!result) return;
          const now = cache.get(wispId);
          if (!now || now.hash !== result.hash) {
            cache.set(wispId, { ...result, timestamp: Date.now() });
            useChainStateStore.setState((s) => ({ cacheVersion: s.cacheVersion + 1 }));
          } else {
            now.timestamp = Date.now();
          }
        });
      }
    }, REFRESH_MS);
    return () => clearInterval(timer);
  }, [userId, password]);

  return <Inside.Provider value={true}>{children}</Inside.Provider>;
}

/** The chain-state service; only inside the provider. */
export function useChainState(): ChainState {
  if (!useContext(Inside)) throw new Error("useChainState must be used within ChainStateProvider");
  return useChainStateStore();
}
