// Stand-ins for the parts of the signed-in frame that later work fills in. Each says what
// will be there, so the frame's shape can be seen and tested now.
import type { ReactNode } from "react";
import { AudioProvider } from "../../voice/AudioProvider";

/**
 * The page-wide services of the features, outermost first: audio, external wallet link,
 * chain state, voice library and celebrations. Only audio exists yet; the others will wrap
 * the frame here in this order.
 */
export function FrameProviders({ children }: { children: ReactNode }) {
  return <AudioProvider>{children}</AudioProvider>;
}

/** Placeholder: the celebration overlays (skill unlocks and the like) will be drawn here. */
export function CelebrationOverlaysPlaceholder() {
  return null;
}
