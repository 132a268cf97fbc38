import { cx } from "../../shared/cx";
import { useRosterStore } from "../roster/rosterStore";
import { useSessionStore } from "../session/sessionStore";
import {
  CelebrationOverlaysPlaceholder,
  FrameProviders,
  MainPanelsPlaceholder,
  RosterSidebarPlaceholder,
  TabBarPlaceholder,
} from "./placeholders";
import { TopBar } from "./TopBar";

/**
 * The frame of a signed-in user. While the session is locked the main column is hidden but
 * stays mounted, so open chats, selections and running work carry on behind the lock screen.
 */
export function SignedInFrame() {
  const roster = useRosterStore((s) => s.roster);
  const userId = useSessionStore((s) => s.userId);
  const isLocked = useSessionStore((s) => s.isLocked);
  const logout = useSessionStore((s) => s.logout);

  return (
    <FrameProviders>
      <CelebrationOverlaysPlaceholder />
      <div data-testid="main-column" aria-hidden={isLocked || undefined} className={cx("flex h-full flex-col bg-primary", isLocked && "invisible")}>
        <TopBar loadedCount={roster.length} userId={userId} onLogout={logout} />
        <TabBarPlaceholder />
        <div className="flex min-h-0 flex-1">
          <RosterSidebarPlaceholder roster={roster} />
          <MainPanelsPlaceholder />
        </div>
      </div>
      {/* The save-your-conversation dialog of the exit flow will open here. */}
    </FrameProviders>
  );
}
