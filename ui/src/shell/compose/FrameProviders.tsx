// Stand-ins for the parts of the signed-in frame that later work fills in. Each says what
// will be there, so the frame's shape can be seen and tested now.
import type { ReactNode } from "react";
import { ChainStateProvider } from "../../chat/ChainStateProvider";
import { AudioProvider } from "../../voice/AudioProvider";
import { CelebrationLayer } from "../../celebrations/CelebrationLayer";
import { CelebrationProvider } from "../../celebrations/CelebrationProvider";
import { VisualizerController } from "../../voice/VisualizerController";
import { VoiceLibraryProvider } from "../../voice/VoiceLibraryContext";
import { ExternalWalletProvider } from "../walletLink/ExternalWalletProvider";

/**
 * The page-wide services of the features, outermost first: audio, external wallet link,
 * chain state, voice library and celebrations.
 */
export function FrameProviders({ children }: { children: ReactNode }) {
  return (
    <AudioProvider>
      <ExternalWalletProvider>
        <ChainStateProvider>
          <VoiceLibraryProvider>
            <CelebrationProvider>{children}</CelebrationProvider>
            <VisualizerController />
          </VoiceLibraryProvider>
        </ChainStateProvider>
      </ExternalWalletProvider>
    </AudioProvider>
  );
}

/** The celebration overlays (experience toasts, unlock cards, level-ups), above the tab area. */
export function CelebrationOverlaysPlaceholder() {
  return <CelebrationLayer />;
}
