import { useDraggable, useDroppable } from "@dnd-kit/core";
import { memo, type MouseEvent } from "react";
import type { Wisp } from "../../shared/records";
import { session } from "../../shell/ports";
import { wispAvatarAddress } from "../../shell/wispAvatar";
import { cx } from "../../shared/cx";
import { WispFlipCard } from "../card/WispFlipCard";
import { WispListRow } from "./WispListRow";
import type { WispConfigChanges } from "../wispActions";

export interface DashboardCardProps {
  wisp: Wisp;
  selected: boolean;
  view: "grid" | "list";
  onSelect: (wisp: Wisp) => void;
  onToggleSelection: (wisp: Wisp, e: MouseEvent) => void;
  onDelete: (wisp: Wisp) => void;
  onReset: (wisp: Wisp) => void;
  /** For the card's own editors. */
  onUpdateConfig: (wispId: string, changes: WispConfigChanges) => Promise<void>;
}

/**
 * One wisp on the Dashboard, draggable onto another card to take its place. The one place where
 * the Dashboard draws a wisp, so a richer card can take over here alone. Drawn again only when its
 * own props change: with a long roster, redrawing every card on each change of the Dashboard
 * (a setting loaded, a balance, the search box) is most of what the page does.
 */
export const DashboardCard = memo(function DashboardCard({ wisp, selected, view, onSelect, onToggleSelection, onDelete, onReset }: DashboardCardProps) {
  const userId = session.use((s) => s.userId);
  const dataDir = session.use((s) => s.dataDir);
  const drag = useDraggable({ id: wisp.wisp_id });
  const drop = useDroppable({ id: wisp.wisp_id });
  const style = drag.transform ? { transform: `translate3d(${drag.transform.x}px, ${drag.transform.y}px, 0)`, zIndex: 10 } : undefined;
  return (
    <li
      ref={(node) => {
        drag.setNodeRef(node);
        drop.setNodeRef(node);
      }}
      style={style}
      data-dashboard-wisp={wisp.wisp_id}
      // An off-screen card is neither styled, laid out nor painted until it nears the screen: a long
      // roster then costs the page about what the cards on screen cost.
      className={cx("flex min-w-0 gap-2 [content-visibility:auto]", view === "grid" ? "flex-col [contain-intrinsic-size:auto_30rem]" : "items-center [contain-intrinsic-size:auto_3rem]", drop.isOver && !drag.isDragging && "rounded-xl ring-2 ring-accent-primary", drag.isDragging && "opacity-70")}
    >
      {view === "grid" ? (
        // The grid shows each wisp's whole card, with its own buttons; its avatar is the handle for moving it.
        <WispFlipCard wisp={wisp} onReset={onReset} onDelete={onDelete} dragHandleProps={{ ...drag.attributes, ...drag.listeners }} />
      ) : (
        <div className="min-w-0 flex-1">
          <WispListRow
            wisp={wisp}
            selected={selected}
            avatarSrc={wispAvatarAddress(wisp, userId, dataDir)}
            onToggleSelection={(e) => onToggleSelection(wisp, e)}
            onChat={() => onSelect(wisp)}
            onReset={() => onReset(wisp)}
            onDelete={() => onDelete(wisp)}
            dragHandleProps={{ ...drag.attributes, ...drag.listeners }}
          />
        </div>
      )}
    </li>
  );
});
