// Stand-ins for the stores the composition plugs into the shell's ports, so a feature's tests
// (and the exit's) arrange a signed-in user and a roster without the features that own them.
import { create } from "zustand";
import type { Wisp } from "../shared/records";
import { vi } from "vitest";
import { chainStateCache, type ChainStateAccess } from "../shell/frame/chainState";
import { chatUploads, type ChatUploads } from "../shell/frame/chatUploads";
import { audio, loadedRoster, session, type AudioService, type LoadedRoster, type SignedInUser } from "../shell/ports";

export const SIGNED_OUT: SignedInUser = { isAuthenticated: false, isLocked: false, userId: null, password: null };

/** Plugs in a session signed in as alice with password "pw", changed by `user`; returns it to change later. */
export function fakeSession(user: Partial<SignedInUser> = {}) {
  const store = create<SignedInUser>()(() => ({ isAuthenticated: true, isLocked: false, userId: "alice", password: "pw", ...user }));
  session.provide(store);
  return store;
}

/** Plugs in a roster holding `roster`; returns it to change later. */
export function fakeRoster(roster: Wisp[] = []) {
  const store = create<LoadedRoster>()(() => ({ roster }));
  loadedRoster.provide(store);
  return store;
}

/** Plugs in an empty store of waiting chat files; returns it to look into. */
export function fakeUploads() {
  const store = create<ChatUploads>()((set) => ({
    uploadedFilesByWisp: {},
    addUploadedFile: (key, file) => set((s) => ({ uploadedFilesByWisp: { ...s.uploadedFilesByWisp, [key]: [...(s.uploadedFilesByWisp[key] ?? []), file] } })),
    removeUploadedFile: (key, name) =>
      set((s) => ({ uploadedFilesByWisp: { ...s.uploadedFilesByWisp, [key]: (s.uploadedFilesByWisp[key] ?? []).filter((f) => f.name !== name) } })),
    clearUploadedFiles: (key) => set((s) => ({ uploadedFilesByWisp: { ...s.uploadedFilesByWisp, [key]: [] } })),
  }));
  chatUploads.provide(store);
  return store;
}

/** A silent audio service that records what it was asked to do; plugged in by default. */
export function fakeAudio(state: Partial<AudioService> = {}) {
  const store = create<AudioService>()(() => ({
    isPlaying: false,
    currentSentence: "",
    startedAt: 0,
    duration: 0,
    audioElement: null,
    totalChunks: 1,
    currentChunk: 1,
    isLastChunk: true,
    playTTS: vi.fn(async () => {}),
    stopAudio: vi.fn(async () => {}),
    startStreamingPlayback: vi.fn(),
    resetStreamingState: vi.fn(),
    prefetchTTS: vi.fn(async () => "/tmp/prefetched.wav"),
    playPrefetchedTTS: vi.fn(async () => {}),
    ...state,
  }));
  audio.provide(store);
  return store;
}
fakeAudio();

// wisps: the model catalogue and wallet balances the wisp card and the create wizard read
import { modelCatalog, walletBalances, type ModelCatalogView, type WalletBalances } from "../shell/wispServices";

/** A model catalogue that has not loaded (the built-in tables serve), unless `state` says otherwise. */
export function fakeModelCatalog(state: Partial<ModelCatalogView> = {}) {
  const store = create<ModelCatalogView>()(() => ({
    providers: [],
    isLoaded: false,
    getModelsForProvider: () => [],
    getDefaultModel: () => "",
    fetchModels: vi.fn(async () => {}),
    ...state,
  }));
  modelCatalog.provide(store);
  return store;
}
fakeModelCatalog();

/** Wallet balances kept in a plain map. */
export function fakeWalletBalances(balances: Record<string, number> = {}) {
  const store = create<WalletBalances>()((set, get) => ({
    getWalletData: (id) => (id in balances ? { balance: balances[id] } : null),
    setBalance: (id, sats) => {
      balances[id] = sats;
      set({ ...get() });
    },
  }));
  walletBalances.provide(store);
  return store;
}
fakeWalletBalances();

/** A chain-state cache that records what screens renew; plugged in by default. */
export function fakeChainStateCache() {
  const cache: ChainStateAccess = { invalidateCache: vi.fn(), loadChainState: vi.fn(async () => null) };
  chainStateCache.provide(create<ChainStateAccess>()(() => cache));
  return cache;
}
fakeChainStateCache();
