import { Button } from "../../shared/Button";

interface TopBarProps {
  loadedCount: number;
  userId: string | null;
  onLogout: () => void;
}

/** The thin bar above the tabs: how many wisps are loaded, who is signed in, and Logout. */
export function TopBar({ loadedCount, userId, onLogout }: TopBarProps) {
  return (
    <header className="flex h-8 shrink-0 items-center justify-between border-b border-glass-border bg-quaternary px-4">
      <span className="font-display text-xs tracking-widest text-accent-primary">WISPS ({loadedCount} loaded)</span>
      <div className="flex items-center gap-3 text-sm">
        <span className="text-accent-primary">
          <span aria-hidden="true">👤</span> {userId}
        </span>
        <Button variant="danger" size="sm" title="Logout" onClick={onLogout} className="!px-2 !py-0.5 text-xs">
          Logout
        </Button>
      </div>
    </header>
  );
}
