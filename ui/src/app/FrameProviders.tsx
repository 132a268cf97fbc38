// The page-wide services that wrap the signed-in frame.
import type { ReactNode } from "react";
import { ChainStateProvider } from "../chat/ChainStateProvider";
import { AudioProvider } from "../voice/AudioProvider";
import { CelebrationProvider } from "../celebrations/CelebrationProvider";
import { VisualizerController } from "../voice/VisualizerController";
import { VoiceLibraryProvider } from "../voice/VoiceLibraryContext";
import { ExternalWalletProvider } from "../services/walletLink/ExternalWalletProvider";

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
