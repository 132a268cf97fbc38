// Stand-ins for the parts of the signed-in frame that later work fills in. Each says what
// will be there, so the frame's shape can be seen and tested now.
import type { ReactNode } from "react";
import type { Wisp } from "../../shared/records";
import { AudioProvider } from "../../voice/AudioProvider";

/** The tab bar's labels, in the order of the bar. */
export const TAB_LABELS = ["Dashboard", "Chat", "Blocks", "Relationships", "Skills", "Games", "Wallets", "Settings"];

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

/** Placeholder: the tab bar, with its eight tabs, before it can switch anything. */
export function TabBarPlaceholder() {
  return (
    <nav aria-label="Tabs (placeholder)" className="flex h-20 shrink-0 items-center justify-around border-b border-glass-border bg-secondary">
      {TAB_LABELS.map((label) => (
        <span key={label} className="px-6 py-2 font-display text-2xl tracking-wider text-tertiary">
          {label}
        </span>
      ))}
    </nav>
  );
}

/** Placeholder: the roster sidebar with its wisp cards; for now the names only. */
export function RosterSidebarPlaceholder({ roster }: { roster: Wisp[] }) {
  return (
    <aside aria-label="Roster (placeholder)" className="w-72 shrink-0 overflow-y-auto border-r border-glass-border bg-secondary/60 p-4">
      <p className="font-cyber text-sm font-semibold tracking-wide text-tertiary uppercase">Your wisps</p>
      <ul className="mt-3 flex flex-col gap-2">
        {roster.map((w) => (
          <li key={w.wisp_id} className="glass-card px-3 py-2 text-sm text-primary">
            {w.name}
          </li>
        ))}
      </ul>
    </aside>
  );
}

/** Placeholder: the eight tab panels, stacked here, will fill this area. */
export function MainPanelsPlaceholder() {
  return (
    <section aria-label="Main panels (placeholder)" className="flex flex-1 items-center justify-center p-6">
      <p className="font-cyber text-lg tracking-wide text-tertiary">The panels of the tabs will appear here</p>
    </section>
  );
}
