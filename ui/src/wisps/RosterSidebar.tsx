import type { Wisp } from "../shared/records";
import { isMultiSelectTab } from "../shell/tabs/tabIds";
import { useTabStore } from "../shell/tabs/tabStore";
import { useWispAvatarAddress } from "../shell/wispAvatar";
import { WispCard } from "./WispCard";

/** The left column of the signed-in frame: every wisp of the roster, selectable per tab. */
export function RosterSidebar({ roster }: { roster: Wisp[] }) {
  const currentTab = useTabStore((s) => s.currentTab);
  const selection = useTabStore((s) => s.selectionByTab[s.currentTab]);
  const active = useTabStore((s) => s.activeWispByTab[s.currentTab]);
  const toggleSelection = useTabStore((s) => s.toggleSelection);
  // Only wisps of this roster count: a selection may still name a wisp deleted since.
  const selectedCount = roster.filter((w) => selection.includes(w.wisp_id)).length;

  return (
    <aside aria-label="Roster" className="flex w-[280px] shrink-0 flex-col border-r border-glass-border bg-secondary">
      <header className="flex items-center justify-between px-4 pt-4 pb-3">
        <h2 className="font-cyber text-sm font-bold tracking-widest text-accent-primary uppercase">Wisps</h2>
        <span aria-label="Number of wisps" className="rounded-full bg-accent-primary/15 px-2 py-0.5 font-mono text-xs text-accent-primary">
          {roster.length}
        </span>
      </header>
      {isMultiSelectTab(currentTab) && selectedCount > 1 && (
        <p role="status" className="mx-4 mb-3 rounded-md bg-accent-primary/10 px-3 py-1.5 text-xs text-accent-primary">
          {selectedCount} wisps selected
        </p>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto px-4 pb-4">
        {roster.length === 0 ? (
          <div className="mt-8 text-center">
            <p className="text-secondary">No wisps yet</p>
            <p className="mt-1 text-xs text-tertiary">Create your first wisp to get started</p>
          </div>
        ) : (
          <ul className="flex flex-col gap-3 py-1">
            {roster.map((w) => (
              // Off-screen cards are neither laid out nor painted until scrolled near: a long roster
              // costs the frame about what the cards on screen cost.
              <li key={w.wisp_id} className="[contain-intrinsic-size:auto_5rem] [content-visibility:auto]">
                <RosterCard
                  wisp={w}
                  selected={selection.includes(w.wisp_id)}
                  active={currentTab === "dashboard" && active === w.wisp_id}
                  onClick={(e) => toggleSelection(w.wisp_id, e.ctrlKey || e.metaKey, e.shiftKey)}
                />
              </li>
            ))}
          </ul>
        )}
      </div>
    </aside>
  );
}

/** A roster entry with the wisp's picture, the one its Dashboard card shows. */
function RosterCard(props: Omit<Parameters<typeof WispCard>[0], "avatarSrc">) {
  return <WispCard {...props} avatarSrc={useWispAvatarAddress(props.wisp)} />;
}
