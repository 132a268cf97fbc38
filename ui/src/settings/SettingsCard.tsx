import type { ReactNode } from "react";
import { Card } from "../shared/Card";

interface Props {
  title: ReactNode;
  collapsed: boolean;
  onToggle: () => void;
  children: ReactNode;
}

/** One collapsible card of the Settings screen: a full-width head that opens and closes it. */
export function SettingsCard({ title, collapsed, onToggle, children }: Props) {
  return (
    <Card className="p-0">
      <button type="button" className="flex w-full items-center justify-between px-5 py-4 text-left text-lg font-semibold" onClick={onToggle} aria-expanded={!collapsed}>
        <span>{title}</span>
        <span className="inline-block text-tertiary transition-transform duration-200" style={{ transform: collapsed ? "none" : "rotate(180deg)" }}>
          ▼
        </span>
      </button>
      {/* Kept mounted while collapsed: each card loads its values when the screen mounts. */}
      <div className="flex flex-col gap-4 px-5 pb-5" hidden={collapsed}>
        {children}
      </div>
    </Card>
  );
}
