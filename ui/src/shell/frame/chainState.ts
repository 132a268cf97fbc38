/** The chain-state service's two operations that a settings change needs. */
export interface ChainStateAccess {
  invalidateCache(wispId: string): void;
  loadChainState(wispId: string, force?: boolean): Promise<unknown>;
}

/** Placeholder: the chain-state provider will answer this; until it exists nothing is cached to renew. */
export function useChainStateAccess(): ChainStateAccess {
  return { invalidateCache: () => {}, loadChainState: async () => null };
}
