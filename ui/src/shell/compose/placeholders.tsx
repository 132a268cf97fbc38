// Stand-ins for the views of features that later work adds to the panels. Each takes what the
// real view will be given and says what will be there.
import type { ReactNode } from "react";
import { PanelPlaceholder, wispNames } from "../../shared/PanelPlaceholder";
import type { Wisp } from "../../shared/records";

interface BlocksProps {
  selected: Wisp[];
  userId: string | null;
  password: string | null;
  isActive: boolean;
  onWispsChange: () => Promise<void>;
}

export function BlocksPlaceholder({ selected }: BlocksProps) {
  return <PanelPlaceholder title="Blocks">The memory blocks of {wispNames(selected, "the selected wisp")} will be browsed here.</PanelPlaceholder>;
}

/** A tab whose view is handed the roster. */
export function RosterViewPlaceholder({ title, children }: { title: string; roster: Wisp[]; children: ReactNode }) {
  return <PanelPlaceholder title={title}>{children}</PanelPlaceholder>;
}
