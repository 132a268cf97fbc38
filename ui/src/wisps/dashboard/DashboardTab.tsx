import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import { Button } from "../../shared/Button";
import { useMessageBox } from "../../shared/MessageBox";
import type { Wisp } from "../../shared/records";
import { openUrl } from "../../shell/os/opener";
import { session } from "../../shell/ports";
import { PINATA_API_KEYS_URL } from "../../shell/settings";
import { useTabStore } from "../../shell/tabs/tabStore";
import { refreshRoster } from "../rosterStore";
import { useWispOrder } from "../useWispOrder";
import { useWispOrderStore } from "../wispOrderStore";
import type { WispConfigChanges } from "../wispActions";
import { FileBackupDialog, IpfsBackupDialog } from "./BackupDialogs";
import { DashboardCard } from "./DashboardCard";
import { filterWisps, moveWisp } from "./order";
import { ResetWispDialog } from "./ResetWispDialog";
import { RestoreDialog } from "./RestoreDialog";
import { useBackupSettings, useIpfsBackup } from "./useIpfsBackup";
import { BalanceActions, ScanWalletDialog, TransferDialog, transferRefusal } from "./WalletActions";

export interface DashboardTabProps {
  roster: Wisp[];
  onCreate: () => void;
  onDelete: (wisp: Wisp) => void;
  /** The frame's settings change of one wisp; the cards edit through it. */
  onUpdateConfig: (wispId: string, changes: WispConfigChanges) => Promise<void>;
  /** Opens the wisp's model settings. */
  /** Reads the roster again after wisps came or went. */
  onWispsChange?: () => Promise<void> | void;
  /** A wisp was reset: the views forget its conversation and cached state. */
  onWispReset?: (wisp: Wisp) => void;
}

type Dialog = "ipfs" | "backup" | "restore" | "scan" | null;

/** Cards drawn with the Dashboard's first paint, more than a screen holds; the rest follow at once in the background. */
export const FIRST_CARDS = 24;

/** The home screen: the user's wisps in their order, and the account's backups and wallet actions. */
export function DashboardTab({ roster, onCreate, onDelete, onUpdateConfig, onWispsChange = refreshRoster, onWispReset }: DashboardTabProps) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const selection = useTabStore((s) => s.selectionByTab[s.currentTab] ?? []);
  const switchTabAndSelect = useTabStore((s) => s.switchTabAndSelect);
  const toggleSelection = useTabStore((s) => s.toggleSelection);
  const ordered = useWispOrder(userId, roster);
  const [view, setView] = useState<"grid" | "list">("grid");
  const [search, setSearch] = useState("");
  const [dialog, setDialog] = useState<Dialog>(null);
  const [resetTarget, setResetTarget] = useState<Wisp | null>(null);
  const [transferTarget, setTransferTarget] = useState<Wisp | null>(null);
  const [scanImporting, setScanImporting] = useState(false);
  const [messageBox, notify] = useMessageBox();
  const { pinata, autoSync } = useBackupSettings(userId, password);
  const ipfs = useIpfsBackup({ userId, password, pinata, autoSync, notify, onSuccess: () => setDialog((d) => (d === "ipfs" ? null : d)) });

  // The cards' handlers keep their identity across renders, so a card is drawn again only when its
  // own wisp or selection changes.
  const onSelectCard = useCallback((x: Wisp) => switchTabAndSelect("dashboard", x.wisp_id), [switchTabAndSelect]);
  const onToggleCard = useCallback((x: Wisp, e: MouseEvent) => toggleSelection(x.wisp_id, e.ctrlKey || e.metaKey, e.shiftKey), [toggleSelection]);
  const latestUpdateConfig = useRef(onUpdateConfig);
  useLayoutEffect(() => {
    latestUpdateConfig.current = onUpdateConfig;
  });
  const onUpdateCard = useCallback((wispId: string, changes: WispConfigChanges) => latestUpdateConfig.current(wispId, changes), []);

  const shown = filterWisps(ordered, search);
  // A long roster shows its first screen without waiting for every card to be built: the rest are
  // built just after that paint (not as a transition, which the stream of balance answers would
  // keep interrupting).
  const [drawn, setDrawn] = useState(FIRST_CARDS);
  useEffect(() => {
    if (shown.length <= drawn) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setDrawn(shown.length), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [shown.length, drawn]);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 8 } }), useSensor(KeyboardSensor));
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!userId) return;
    const next = moveWisp(
      ordered.map((w) => w.wisp_id),
      String(active.id),
      over ? String(over.id) : null,
    );
    if (next) useWispOrderStore.getState().setWispOrder(userId, next);
  };

  const refreshed = () => void onWispsChange();
  const openTransfer = () => {
    const first = roster.find((w) => w.wisp_id === selection[0]);
    const refusal = transferRefusal(first, pinata === "unknown" ? null : pinata === "yes");
    if (refusal) notify(refusal);
    else setTransferTarget(first ?? null);
  };
  const lastTip = ipfs.lastSync ? ` · Last: ${ipfs.lastSync.toLocaleTimeString()}` : "";

  return (
    <div className="flex h-full min-w-0 flex-col gap-4 overflow-y-auto p-6">
      <header className="flex min-w-0 flex-wrap items-center gap-2">
        <Button size="sm" variant={view === "grid" ? "primary" : "secondary"} onClick={() => setView("grid")}>
          🔲 Grid
        </Button>
        <Button size="sm" variant={view === "list" ? "primary" : "secondary"} onClick={() => setView("list")}>
          ☰ List
        </Button>
        <input aria-label="Search wisps" placeholder="Search wisps..." value={search} onChange={(e) => setSearch(e.target.value)} className="glass-input w-48 p-1 text-sm" />
        <span className="text-sm text-tertiary">
          {shown.length} of {roster.length} wisps
        </span>
        <Button size="sm" variant="secondary" onClick={openTransfer}>
          Transfer
        </Button>
        <Button size="sm" variant="secondary" title="Scan your connected wallet for Wisp NFTs" disabled={scanImporting} onClick={() => setDialog("scan")}>
          {scanImporting ? "Scanning..." : "Scan Wallet"}
        </Button>
        <Button
          size="sm"
          variant="secondary"
          disabled={ipfs.running || pinata === "no"}
          title={pinata === "no" ? "⚠️ Pinata API key required — add in Settings → API Keys" : `Backup all Wisps to IPFS${lastTip}`}
          onClick={() => setDialog("ipfs")}
        >
          {ipfs.running ? "☁ Syncing..." : "☁ IPFS Backup"}
        </Button>
        <Button size="sm" variant="secondary" title="Backup your entire account and all Wisps to an encrypted file" onClick={() => setDialog("backup")}>
          Backup
        </Button>
        <Button size="sm" variant="secondary" title="Import Wisps from a backup file — existing Wisps won't be affected" onClick={() => setDialog("restore")}>
          Restore
        </Button>
        <Button size="sm" onClick={onCreate}>
          + New Wisp
        </Button>
        <BalanceActions roster={roster} />
      </header>

      {pinata === "no" && (
        <div role="note" className="rounded-lg border border-accent-warning/40 bg-accent-warning/10 p-3 text-sm">
          <strong>Pinata API Key Required</strong>
          <p className="text-secondary">To sync or transfer Wisps to IPFS, add your Pinata JWT in Settings → API Keys.</p>
          <button type="button" className="text-accent-primary underline" onClick={() => void openUrl(PINATA_API_KEYS_URL).catch(() => {})}>
            Get a free API key →
          </button>
        </div>
      )}

      {roster.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 text-center">
          <h2 className="font-display text-2xl text-primary">No Wisps Yet</h2>
          <p className="text-secondary">Create your first Wisp to get started with AI conversations</p>
          <Button onClick={onCreate}>+ Create Your First Wisp</Button>
        </div>
      ) : shown.length === 0 ? (
        <p className="min-w-0 break-words text-center text-secondary">No wisps match "{search}"</p>
      ) : (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <ul aria-label="Your wisps" className={view === "grid" ? "grid grid-cols-[repeat(auto-fill,minmax(16rem,1fr))] gap-4" : "flex flex-col gap-2"}>
            {shown.slice(0, drawn).map((w) => (
              <DashboardCard
                key={w.wisp_id}
                wisp={w}
                view={view}
                selected={selection.includes(w.wisp_id)}
                onSelect={onSelectCard}
                onToggleSelection={onToggleCard}
                onDelete={onDelete}
                onReset={setResetTarget}
                onUpdateConfig={onUpdateCard}
              />
            ))}
          </ul>
        </DndContext>
      )}

      {dialog === "ipfs" && <IpfsBackupDialog running={ipfs.running} lastSync={ipfs.lastSync} onBackup={() => void ipfs.run(true)} onClose={() => setDialog(null)} />}
      {dialog === "backup" && userId && password !== null && <FileBackupDialog notify={notify} onClose={() => setDialog(null)} />}
      {dialog === "restore" && userId && password !== null && (
        <RestoreDialog pinataConfigured={pinata === "yes"} notify={notify} onClose={() => setDialog(null)} onRestored={refreshed} />
      )}
      {dialog === "scan" && (
        <ScanWalletDialog
          pinataConfigured={pinata === "yes"}
          notify={notify}
          onClose={() => setDialog(null)}
          onImported={refreshed}
          onImporting={setScanImporting}
        />
      )}
      {resetTarget && userId && password !== null && (
        <ResetWispDialog
          wisp={resetTarget}
          notify={notify}
          onClose={() => setResetTarget(null)}
          onReset={() => {
            onWispReset?.(resetTarget);
            void onWispsChange();
          }}
        />
      )}
      {transferTarget && (
        <TransferDialog
          wisp={transferTarget}
          notify={notify}
          onClose={() => setTransferTarget(null)}
          onDone={() => {
            refreshed();
            void ipfs.run(false);
          }}
        />
      )}
      {messageBox}
    </div>
  );
}
