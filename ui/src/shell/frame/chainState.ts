import { createPort } from "../ports";

/** The chain-state service's two operations that a settings change needs. */
export interface ChainStateAccess {
  invalidateCache(wispId: string): void;
  loadChainState(wispId: string, force?: boolean): Promise<unknown>;
}

/**
 * The page's chain-state cache, which the chat feature owns: after a change to a wisp's settings,
 * model, anchoring, trust personality or visualizer, screens drop its entry and load it again so
 * the chat header and the system state show the change. The composition plugs the store in.
 */
export const chainStateCache = createPort<ChainStateAccess>("The chain-state cache");

/** The cache's operations, for a component; they read the plugged-in store when called. */
export function useChainStateAccess(): ChainStateAccess {
  return ACCESS;
}

const ACCESS: ChainStateAccess = {
  invalidateCache: (wispId) => chainStateCache.get().invalidateCache(wispId),
  loadChainState: (wispId, force) => chainStateCache.get().loadChainState(wispId, force),
};
