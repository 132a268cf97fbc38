import { useSessionStore } from "../accounts/session/sessionStore";
import { cx } from "../shared/cx";
import { RosterSidebar } from "../wisps/RosterSidebar";
import { useRosterStore } from "../wisps/rosterStore";
import { TopBar } from "../shell/frame/TopBar";
import { TabBar } from "../shell/tabs/TabBar";
import { CelebrationLayer } from "../celebrations/CelebrationLayer";
import { FrameProviders } from "./FrameProviders";
import { MainPanels } from "./MainPanels";
import "./plugIn";
import "./plugInFrame";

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
      {/* The celebration overlays (experience toasts, unlock cards, level-ups), above the tab area. */}
      <CelebrationLayer />
      <div data-testid="main-column" aria-hidden={isLocked || undefined} className={cx("flex h-full flex-col bg-primary", isLocked && "invisible")}>
        <TopBar loadedCount={roster.length} userId={userId} onLogout={logout} />
        <TabBar />
        <div className="flex min-h-0 flex-1">
          <RosterSidebar roster={roster} />
          <MainPanels roster={roster} />
        </div>
      </div>
    </FrameProviders>
  );
}
