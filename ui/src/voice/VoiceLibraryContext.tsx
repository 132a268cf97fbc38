// The signed-in user's custom voices, loaded once for every screen: the voice settings add and
// delete voices and refresh it; the voice pickers only read it. The map lives in a store as well
// as in the context, so that the wisp screens (another feature) read it through the shell's port.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { create } from "zustand";
import { session } from "../shell/ports";
import type { VoiceLibrary } from "../shared/voiceRecords";
import { voiceApi } from "./api";

export interface VoiceLibraryValue {
  voiceLibrary: VoiceLibrary;
  refreshVoiceLibrary: () => Promise<void>;
  isLoading: boolean;
}

const VoiceLibraryContext = createContext<VoiceLibraryValue | null>(null);

/** The map of the provider now mounted; empty while none is (signed out). */
export const useVoiceLibraryStore = create<{ voiceLibrary: VoiceLibrary }>()(() => ({ voiceLibrary: {} }));
const setVoiceLibrary = (map: VoiceLibrary) => useVoiceLibraryStore.setState({ voiceLibrary: map });

export function VoiceLibraryProvider({ children }: { children: ReactNode }) {
  const userId = session.use((s) => s.userId);
  const voiceLibrary = useVoiceLibraryStore((s) => s.voiceLibrary);
  const [isLoading, setIsLoading] = useState(false);
  const current = useRef(userId);
  current.current = userId;

  const refreshVoiceLibrary = useCallback(async () => {
    const id = current.current;
    if (!id) return;
    setIsLoading(true);
    try {
      const answer = await voiceApi.now.voiceLibrary();
      const library = answer?.voice_library;
      // An answer for a user who has signed out meanwhile is not theirs to show.
      if (answer?.success === true && library && typeof library === "object" && current.current === id) {
        setVoiceLibrary(library as VoiceLibrary);
        console.log("[VoiceLibraryContext] Refreshed voice library:", Object.keys(library).length, "voices");
      }
    } catch (err) {
      console.error("[VoiceLibraryContext] Failed to load voice library:", err);
    } finally {
      setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    setVoiceLibrary({});
    if (userId) void refreshVoiceLibrary();
  }, [userId, refreshVoiceLibrary]);
  // Signing out discards the provider and, with it, the user's voices.
  useEffect(() => () => setVoiceLibrary({}), []);

  const value = useMemo(() => ({ voiceLibrary, refreshVoiceLibrary, isLoading }), [voiceLibrary, refreshVoiceLibrary, isLoading]);
  return <VoiceLibraryContext.Provider value={value}>{children}</VoiceLibraryContext.Provider>;
}

export function useVoiceLibrary(): VoiceLibraryValue {
  const value = useContext(VoiceLibraryContext);
  if (!value) throw new Error("useVoiceLibrary must be used within a VoiceLibraryProvider");
  return value;
}
