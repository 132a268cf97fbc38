// The page-wide services that wrap the signed-in frame.
import type { ReactNode } from "react";
import { ChainStateProvider } from "../../chat/ChainStateProvider";
import { AudioProvider } from "../../voice/AudioProvider";
import { CelebrationProvider } from "../../celebrations/CelebrationProvider";
import { VisualizerController } from "../../voice/VisualizerController";
import { VoiceLibraryProvider } from "../../voice/VoiceLibraryContext";

/**
 * The features' page-wide services, outermost first: audio, chain state, voice library and
 * celebrations. The external wallet link sits between audio and chain state in that order; it
 * is a page-wide store of its own (shell/walletLink) that screens read directly.
 */
export function FrameProviders({ children }: { children: ReactNode }) {
  return (
    <AudioProvider>
      <ChainStateProvider>
        <VoiceLibraryProvider>
          <CelebrationProvider>{children}</CelebrationProvider>
          <VisualizerController />
        </VoiceLibraryProvider>
      </ChainStateProvider>
    </AudioProvider>
  );
}
