import { useEffect, useRef, useState, type ReactNode } from "react";
import { QRCodeSVG } from "qrcode.react";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import type { Wisp } from "../shared/records";
import { useHasCredentials } from "../shell/api";
import { useWalletApi } from "./api";
import { formatBch, formatSats } from "../shared/amounts";
import { ConnectWalletControl } from "../services/walletLink/ConnectWalletControl";
import { copyToClipboard } from "../shared/copyToClipboard";
import { useFlash } from "../shared/useFlash";
import { nameInitial } from "../shared/wispInitial";
import { PendingPanel, SendForm } from "./Spends";
import { TransactionHistory } from "./TransactionHistory";
import { useWalletCacheStore } from "./walletCacheStore";
import { useWalletInfo } from "./useWalletInfo";
import { WalletSecurityDialog, type WalletSecurity } from "./WalletSecurityDialog";
import { useExternalWallet } from "../services/walletLink/ExternalWalletProvider";

export const SEND_REFRESH_DELAY_MS = 2000;

interface WalletsScreenProps {
  wisps: Wisp[];
  selectedWispIds: string[];
  /** Passed by the tab host; the screen follows the selection and changes none. */
  onWispSelect: (wispId: string) => void;
}

function EmptyCard({ icon, title, children }: { icon: string; title: string; children: ReactNode }) {
  return (
    <div className="flex h-full items-center justify-center p-8">
      <Card className="max-w-md p-8 text-center">
        <div className="text-5xl">{icon}</div>
        <h2 className="mt-3 font-display text-xl font-bold text-primary">{title}</h2>
        <div className="mt-2 text-sm text-secondary">{children}</div>
      </Card>
    </div>
  );
}

function Section({ icon, title, children, startOpen = false }: { icon: string; title: string; children: ReactNode; startOpen?: boolean }) {
  const [open, setOpen] = useState(startOpen);
  return (
    <Card className="p-4">
      <button type="button" className="flex w-full items-center justify-between text-left font-semibold text-primary" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span>
          {icon} {title}
        </span>
        <span className={open ? "rotate-180 transition-transform" : "transition-transform"}>▼</span>
      </button>
      {/* Hidden, not unmounted: what was typed in a section stays when it is closed. */}
      <div className="mt-4" hidden={!open}>
        {children}
      </div>
    </Card>
  );
}

/** The shown wisp's wallet: balance, pending spends, receiving, sending, history and details. */
export function WalletsScreen({ wisps, selectedWispIds }: WalletsScreenProps) {
  const wisp = wisps.find((w) => selectedWispIds.includes(w.wisp_id)) ?? null;
  if (!wisp) {
    return (
      <EmptyCard icon="💰" title="No Wisp Selected">
        Select a Wisp from the roster to manage its wallet and view balances.
      </EmptyCard>
    );
  }
  if (!wisp.wallet_address) {
    return (
      <EmptyCard icon="🔒" title="No Wallet Configured">
        <p>{wisp.name} does not have a wallet configured. Wallets are created automatically when minting new Wisps.</p>
        <p className="mt-2 text-tertiary">To add a wallet, create a new Wisp with an owner public key, or re-mint this Wisp.</p>
      </EmptyCard>
    );
  }
  // Keyed by wisp: nothing typed or shown for one wisp survives a switch to another.
  return <WalletView key={wisp.wisp_id} wisp={wisp} wisps={wisps} />;
}

const asSecurity = (answer: { addresses_with_keys?: unknown; whitelists?: unknown } | null): WalletSecurity => ({
  addresses_with_keys: Array.isArray(answer?.addresses_with_keys) ? answer.addresses_with_keys.filter((a): a is string => typeof a === "string") : [],
  whitelists: answer?.whitelists && typeof answer.whitelists === "object" ? (answer.whitelists as Record<string, string[]>) : {},
});

function WalletView({ wisp, wisps }: { wisp: Wisp; wisps: Wisp[] }) {
  const api = useWalletApi();
  const ready = useHasCredentials();
  const { info, loading, error, reload } = useWalletInfo(wisp.wisp_id, wisp.wallet_address ?? "");
  const link = useExternalWallet();
  const ownerKey = info?.owner_pubkey || wisp.wallet_owner_pubkey || "";
  const linked = link.getSessionForWisp(ownerKey);
  const color = wisp.favorite_color || "#00ff88";
  const address = info?.wallet_address || wisp.wallet_address || "";
  const [addressCopied, flashAddress] = useFlash();
  const [receiveCopied, flashReceive] = useFlash();
  // Held here so that the pending panel can report into the Send section, which also keeps it while closed.
  const [sendError, setSendError] = useState<string | null>(null);
  const [security, setSecurity] = useState<WalletSecurity | null>(null);
  const [securityOpen, setSecurityOpen] = useState(false);
  const loadSecurity = async () => {
    if (!ready) return;
    try {
      setSecurity(asSecurity(await api.walletSecurity()));
    } catch (err) {
      console.error("Failed to load wallet security:", err);
    }
  };
  // The history panel is not told: it fetches again on Refresh or while a transaction settles.
  const approved = () => {
    useWalletCacheStore.getState().invalidateCache(wisp.wisp_id);
    reload();
  };
  // A payment shows up at the backend a moment after the broadcast, so the view asks again 2 s later.
  const afterSend = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(afterSend.current), []);
  const sent = () => {
    useWalletCacheStore.getState().invalidateCache(wisp.wisp_id);
    clearTimeout(afterSend.current);
    afterSend.current = setTimeout(reload, SEND_REFRESH_DELAY_MS);
  };

  return (
    <div className="flex h-full flex-col gap-4 overflow-y-auto p-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div className="flex items-center gap-4">
          <div
            className="flex h-16 w-16 items-center justify-center overflow-hidden rounded-full border-2 text-2xl font-bold"
            style={{ borderColor: color, boxShadow: `0 0 20px ${color}40`, background: `${color}40` }}
          >
            {wisp.avatar_url ? <img src={wisp.avatar_url} alt="" className="h-full w-full object-cover" /> : nameInitial(wisp.name)}
          </div>
          <div>
            <h2 className="font-display text-2xl font-bold text-primary">{wisp.name}'s Wallet</h2>
            <p className="text-sm text-secondary">Manage balances and transactions</p>
          </div>
        </div>
        <div className="flex flex-col items-end gap-2">
          <ConnectWalletControl compact />
          <Button
            size="sm"
            variant="ghost"
            onClick={async () => {
              await loadSecurity();
              setSecurityOpen(true);
            }}
          >
            🔐 Wallet Security
          </Button>
        </div>
        {info && info.pending_transactions.length > 0 && (
          <PendingPanel
            wispId={wisp.wisp_id}
            pending={info.pending_transactions}
            linked={linked}
            sign={link.signTransactionWith}
            onApproved={approved}
            onRejected={reload}
            onRejectFailed={setSendError}
          />
        )}
      </header>

      <Card className="p-6" style={{ background: `linear-gradient(135deg, ${color}10, transparent)`, borderColor: `${color}30` }}>
        <div className="text-sm text-secondary">Wisp Wallet</div>
        {loading ? (
          <div className="mt-2 text-secondary">Loading...</div>
        ) : error ? (
          <div className="mt-2 text-accent-danger">{error}</div>
        ) : (
          <div className="mt-2" aria-label="Balance">
            <div className="font-mono text-4xl font-bold" style={{ color, textShadow: `0 0 20px ${color}60` }}>
              {formatBch(info?.balance_sats ?? 0)}
            </div>
            <div className="text-sm text-secondary">BCH</div>
            <div className="text-sm text-tertiary">{formatSats(info?.balance_sats ?? 0)}</div>
          </div>
        )}
        <hr className="my-4 border-glass-border" />
        <div className="flex items-center gap-2">
          <code className="min-w-0 flex-1 break-all text-xs text-secondary" aria-label="Wallet address">
            {address}
          </code>
          <button type="button" title="Copy address" onClick={() => flashAddress(() => copyToClipboard(address))}>
            {addressCopied ? "✓" : "📋"}
          </button>
        </div>
      </Card>

      <Section icon="📥" title="Receive">
        <div className="flex flex-col items-center gap-3">
          {info && (
            <div className="rounded bg-white p-2">
              <QRCodeSVG value={info.wallet_address} size={120} level="M" aria-label="Address QR code" />
            </div>
          )}
          <p className="text-sm text-secondary">Send BCH to this address:</p>
          <code className="break-all text-xs text-primary">{address}</code>
          <Button size="sm" variant="secondary" onClick={() => info && flashReceive(() => copyToClipboard(info.wallet_address))}>
            {receiveCopied ? "✓ Copied!" : "📋 Copy Address"}
          </Button>
        </div>
      </Section>

      <Section icon="📤" title="Send">
        <SendForm wispId={wisp.wisp_id} linked={linked} sign={link.signTransactionWith} onSent={sent} error={sendError} setError={setSendError} />
      </Section>

      {/* Only with wallet information: a load that starts afresh draws a fresh panel. */}
      {info && <TransactionHistory wispId={wisp.wisp_id} />}

      {security && ready && (
        <WalletSecurityDialog
          isOpen={securityOpen}
          wisp={wisp}
          wisps={wisps}
          walletSecurity={security}
          onClose={() => setSecurityOpen(false)}
          onSave={() => void loadSecurity()}
        />
      )}

      <Section icon="ℹ️" title="Wallet Details">
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-2 text-xs">
          <dt className="text-secondary">Type:</dt>
          <dd className="text-primary">CashScript Contract (P2SH32)</dd>
          <dt className="text-secondary">Spending Paths:</dt>
          <dd className="text-primary">Owner-only or Wisp+Owner</dd>
          <dt className="text-secondary">Owner Pubkey:</dt>
          <dd className="break-all font-mono text-primary">{info?.owner_pubkey ?? ""}</dd>
          <dt className="text-secondary">Wisp Pubkey:</dt>
          <dd className="break-all font-mono text-primary">{info?.wisp_pubkey ?? ""}</dd>
        </dl>
        <p className="mt-3 text-xs text-tertiary">
          <strong>Security Note:</strong> The Wisp cannot spend funds without your wallet approval. You can withdraw funds at any time by signing with your connected
          wallet.
        </p>
      </Section>
    </div>
  );
}
