import { useEffect, useRef, useState, type ReactNode } from "react";
import { useSessionStore } from "../accounts/session/sessionStore";
import { ChatPanel } from "../chat/ChatPanel";
import { useChatMessageStore } from "../chat/messageStore";
import { Layer } from "../shared/Layer";
import { useMessageBox } from "../shared/MessageBox";
import type { Wisp } from "../shared/records";
import { ModelModeIndicator } from "../settings/ModelModeIndicator";
import { SettingsScreen } from "../settings/SettingsScreen";
import { startSettingsLoads } from "../settings/signInLoads";
import { DeleteWispDialog } from "../wisps/DeleteWispDialog";
import { CreateWispWizard } from "../wisps/create/CreateWispWizard";
import { DashboardTab } from "../wisps/dashboard/DashboardTab";
import { refreshRoster } from "../wisps/rosterStore";
import { changeModel, updateWispConfig, type WispConfigChanges } from "../wisps/wispActions";
import { useChainStateAccess } from "../shell/frame/chainState";
import { TABS, type BarTabId } from "../shell/tabs/tabIds";
import { useTabStore } from "../shell/tabs/tabStore";
import { WalletsScreen } from "../wallet/WalletsScreen";
import { RelationshipDifficultyCard, TrustPersonalityCard } from "../relationships/RelationshipSettings";
import { RelationshipsScreen } from "../relationships/RelationshipsScreen";
import { SoftwareUpdatesSection } from "../updates/SoftwareUpdatesCard";
import { useSoftwareUpdates } from "../updates/useSoftwareUpdates";
import { BlockBrowser } from "../blocks/BlockBrowser";
import { useChainStateStore } from "../chat/ChainStateProvider";
import { ChessArena } from "../games/ChessArena";
import { SkillsTab } from "../skills/SkillsTab";
import { CelebrationsSettingsBody } from "../celebrations/CelebrationsSettingsCard";
import { VoiceSettingsPanel } from "../voice/VoiceSettingsPanel";
import { WALLET_LINK_CARD_TITLE, WalletLinkSettings } from "../services/walletLink/WalletLinkSettings";
import { ConnectPanel } from "../social/ConnectPanel";
import { P2PConversationScreen } from "../social/P2PConversationScreen";

/**
 * One panel per tab, stacked in one place: only the current tab's panel can be seen and clicked.
 * A panel is built when its tab is first opened and then stays mounted for as long as the frame
 * shows, so it keeps its state and work while another tab is current. The chat panel is built at
 * once: its wake listener must hear the wake phrase from any tab, before Chat was ever opened.
 */
export function MainPanels({ roster }: { roster: Wisp[] }) {
  const currentTab = useTabStore((s) => s.currentTab);
  const selectionByTab = useTabStore((s) => s.selectionByTab);
  const toggleSelection = useTabStore((s) => s.toggleSelection);
  const autoLockEnabled = useSessionStore((s) => s.autoLockEnabled);
  const autoLockTimeout = useSessionStore((s) => s.autoLockTimeout);
  const setAutoLockSettings = useSessionStore((s) => s.setAutoLockSettings);
  const setSessionPassword = useSessionStore((s) => s.setPassword);
  const chainState = useChainStateAccess();
  const cacheVersion = useChainStateStore((s) => s.cacheVersion);
  const blocksChainState = {
    cacheVersion,
    getChainState: (id: string) => useChainStateStore.getState().getChainState(id),
    loadChainState: (id: string, force?: boolean) => useChainStateStore.getState().loadChainState(id, force),
    isLoading: (id: string) => useChainStateStore.getState().isLoading(id),
  };
  // The silent update check belongs to the sign-in, not to the first opening of Settings (whose
  // panel is built lazily): the hook lives with the frame and the card only shows its state.
  const updates = useSoftwareUpdates(true);
  // So are the Settings tab's reads: its cards take their answers when the tab is first opened.
  const userId = useSessionStore((s) => s.userId);
  useEffect(() => {
    if (userId) startSettingsLoads(userId);
  }, [userId]);
  // The cards' counts (memory blocks, say) grow while the user chats on another tab: coming back
  // to the Dashboard reads the roster once more, in place.
  const lastTab = useRef(currentTab);
  useEffect(() => {
    if (currentTab === "wisps" && lastTab.current !== "wisps") void refreshRoster();
    lastTab.current = currentTab;
  }, [currentTab]);
  const [createOpen, setCreateOpen] = useState(false);
  const [deleteTarget, setDeleteTarget] = useState<Wisp | null>(null);
  const [messageBox, notify] = useMessageBox();

  // Views get a tab's selected wisps in roster order, and only those still in the roster.
  const selectedIn = (tab: BarTabId) => roster.filter((w) => selectionByTab[tab].includes(w.wisp_id));
  const onUpdateConfig = (wispId: string, changes: WispConfigChanges) => updateWispConfig(wispId, changes, chainState);
  // A reset wisp starts afresh: its old conversation and cached state are no longer its own.
  const forgetWisp = (w: Wisp) => {
    useChatMessageStore.getState().clearMessages(w.wisp_id);
    chainState.invalidateCache(w.wisp_id);
  };

  const views: Record<BarTabId, ReactNode> = {
    wisps: (
      <>
        <DashboardTab roster={roster} onCreate={() => setCreateOpen(true)} onDelete={setDeleteTarget} onUpdateConfig={onUpdateConfig} onWispReset={forgetWisp} />
        <CreateWispWizard isOpen={createOpen} onClose={() => setCreateOpen(false)} onWispsChange={refreshRoster} />
      </>
    ),
    dashboard: (
      <ChatPanel
        roster={roster}
        selected={selectedIn("dashboard")}
        onModelChange={changeModel}
        modelIndicator={(w) => <ModelModeIndicator wispId={w.wisp_id} />}
        networkConversation={(p) => <P2PConversationScreen {...p} />}
      />
    ),
    blocks: (
      <BlockBrowser
        selected={selectedIn("blocks")}
        isActive={currentTab === "blocks"}
        chainState={blocksChainState}
        // In place: the loading screen would unmount the tab and drop the block the user just opened.
        onWispsChange={refreshRoster}
      />
    ),
    relationships: (
      <RelationshipsScreen
        roster={roster}
        // Its own tab's selection: the current tab's would change the view behind every other tab.
        selectedWispId={selectionByTab.relationships[0] ?? null}
        connectView={(centre, shown) => <ConnectPanel wisp={centre} active={shown && currentTab === "relationships"} />}
      />
    ),
    skills: <SkillsTab wisps={roster} selectedIds={selectionByTab.skills} />,
    games: <ChessArena wisps={roster} selectedIds={selectionByTab.games} />,
    economy: <WalletsScreen wisps={roster} selectedWispIds={selectionByTab.economy} onWispSelect={(id) => toggleSelection(id, false, false)} />,
    settings: (
      <SettingsScreen
        roster={roster}
        chainState={chainState}
        autoLock={{ enabled: autoLockEnabled, minutes: autoLockTimeout, set: setAutoLockSettings }}
        onPasswordChanged={setSessionPassword}
        extraCards={{
          rightTop: [
            { id: "relationshipDifficulty", title: "💞 Relationship Difficulty", body: (toast) => <RelationshipDifficultyCard toast={toast} /> },
            {
              id: "trustPersonality",
              title: "🎭 Trust Personality",
              body: (toast) => <TrustPersonalityCard roster={roster} chainState={chainState} toast={toast} />,
            },
          ],
          right: [
            { id: "celebrations", title: "🎉 Celebrations", body: () => <CelebrationsSettingsBody /> },
            { id: "softwareUpdates", title: "🔄 Software Updates", body: () => <SoftwareUpdatesSection updates={updates} /> },
            { id: "walletLink", title: WALLET_LINK_CARD_TITLE, body: (toast) => <WalletLinkSettings toast={toast} /> },
          ],
        }}
        voicePanel={
          <VoiceSettingsPanel
            selectedWispId={selectionByTab.settings[0] ?? ""}
            selectedWispName={roster.find((w) => w.wisp_id === selectionByTab.settings[0])?.name ?? ""}
          />
        }
      />
    ),
  };

  return (
    <section aria-label="Main panels" className="relative min-w-0 flex-1">
      {TABS.map(({ id, label }) => (
        <Layer key={id} lazy={id !== "dashboard"} shown={id === currentTab} label={`${label} panel`}>
          {views[id]}
        </Layer>
      ))}
      {deleteTarget && <DeleteWispDialog wisp={deleteTarget} onClose={() => setDeleteTarget(null)} notify={notify} />}
      {messageBox}
    </section>
  );
}
