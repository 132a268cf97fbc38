// Stand-ins for views that later work puts into the panels say what will be there in this form.
import type { ReactNode } from "react";
import type { Wisp } from "./records";

/** The wisps' names joined for a sentence, or `none` when there are none. */
export const wispNames = (wisps: Wisp[], none: string) => (wisps.length > 0 ? wisps.map((w) => w.name).join(", ") : none);

/** A centred note in a panel: what this view will hold. */
export function PanelPlaceholder({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
      <h2 className="font-display text-2xl tracking-wider text-accent-primary">{title}</h2>
      <div className="max-w-xl font-cyber text-lg text-tertiary">{children}</div>
    </div>
  );
}
