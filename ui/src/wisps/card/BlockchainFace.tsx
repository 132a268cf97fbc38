import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { formatBch } from "../../shared/amounts";
import { Button } from "../../shared/Button";
import type { Wisp } from "../../shared/records";
import { session } from "../../shell/ports";
import { walletBalances, wispDialogs, type WalletSecurityView } from "../../shell/wispServices";
import { CropDialog } from "../avatar/CropDialog";
import { useAvatarCrop } from "../avatar/useAvatarCrop";
import { ChainLink } from "./chainLink";
import { errorMessage } from "../../shared/errorText";
import { ownerKeyNotice, sweepNeedsOwnerKey } from "../../shared/ownerKey";
import { refusedBeforeSending } from "../../shared/spendOutcome";
import { useTip } from "../../shared/useTip";
import { UnknownOutcome } from "../../services/spends/UnknownOutcome";
import { wispsApi } from "../api";

const bch = (sats: number) => `${formatBch(sats)} BCH`;

interface BlockchainFaceProps {
  wisp: Wisp;
  allWisps: Wisp[];
  /** The face is showing: the balance and the wallet security are fetched then. */
  shown: boolean;
  onFlip: () => void;
  onAvatarChanged: () => void;
}

/** "Blockchain Data": balance and sweep, addresses, NFT identity, IPFS identifiers, owner key and avatar change. */
export function BlockchainFace({ wisp, allWisps, shown, onFlip, onAvatarChanged }: BlockchainFaceProps) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const network = wisp.network || "mainnet";
  const [balance, setBalance] = useState<number | null>(() => walletBalances.get().getWalletData(wisp.wisp_id)?.balance ?? null);
  const [loading, setLoading] = useState(false);
  const [sweepOpen, setSweepOpen] = useState(false);
  const [sweepAddress, setSweepAddress] = useState("");
  const [sweeping, setSweeping] = useState(false);
  const [sweepResult, setSweepResult] = useState("");
  // A sweep whose answer was lost: why, while the wallet history is shown in its place.
  const [sweepUnknown, setSweepUnknown] = useState<string | null>(null);
  const [security, setSecurity] = useState<WalletSecurityView>({ addresses_with_keys: [], whitelists: {} });
  const [securityLoaded, setSecurityLoaded] = useState(false);
  const [ownerKeyOpen, setOwnerKeyOpen] = useState(false);

  const loadSecurity = () => {
    if (!userId || password === null) return;
    wispsApi.now
      .walletSecurity()
      .then((a) => {
        if (a?.success !== true) return;
        setSecurity({
          addresses_with_keys: Array.isArray(a.addresses_with_keys) ? a.addresses_with_keys.filter((x): x is string => typeof x === "string") : [],
          whitelists: a.whitelists && typeof a.whitelists === "object" ? (a.whitelists as Record<string, string[]>) : {},
        });
        setSecurityLoaded(true);
      })
      .catch((err) => console.error("Failed to load wallet security:", err));
  };

  useEffect(() => {
    if (!shown || !userId || password === null) return;
    if (wisp.wallet_address && balance === null && !loading) {
      setLoading(true);
      wispsApi.now
        .walletInfo(wisp.wisp_id)
        .then((info) => {
          if (info?.success !== true) return;
          const sats = typeof info.balance_sats === "number" ? info.balance_sats : 0;
          setBalance(sats);
          walletBalances.get().setBalance(wisp.wisp_id, sats);
        })
        .catch((err) => console.error("Failed to fetch wallet balance:", err))
        .finally(() => setLoading(false));
    }
    if (wisp.recipient_address || wisp.wallet_owner_pubkey) loadSecurity();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown, wisp.wisp_id, userId, password]);

  const sweep = async () => {
    if (!userId || password === null) return;
    setSweeping(true);
    setSweepResult("");
    setSweepUnknown(null);
    // Only a refusal before any broadcast is a failure; a lost answer may have moved the money.
    const failed = (why: string) => {
      if (refusedBeforeSending(why)) return setSweepResult(`✗ ${why}`);
      setSweepUnknown(why);
      setSweepAddress("");
    };
    try {
      const a = await wispsApi.now.sweepWallet(wisp.wisp_id, sweepAddress.trim());
      if (a?.success === true) {
        setSweepResult(`✓ Swept ${bch(typeof a.swept_sats === "number" ? a.swept_sats : 0)}`);
        setBalance(0);
        walletBalances.get().setBalance(wisp.wisp_id, 0);
        setSweepAddress("");
      } else {
        failed(typeof a?.error === "string" && a.error ? a.error : "The sweep gave no answer");
      }
    } catch (err) {
      failed(errorMessage(err));
    } finally {
      setSweeping(false);
    }
  };
  const flipTip = useTip("Flip to relationship stats");
  const needsKey = securityLoaded && sweepNeedsOwnerKey(wisp, security.addresses_with_keys);

  const avatar = useAvatarCrop(async (path) => {
    if (!userId) return "Not signed in";
    const answer = await wispsApi.now.updateAvatar(wisp.wisp_id, path);
    if (answer?.success !== true) return `Failed to update avatar: ${String(answer?.error ?? "")}`;
    onAvatarChanged();
    return null;
  }, (err) => `Error: ${errorMessage(err)}`);

  const { OwnerKeyDialog } = wispDialogs();
  const hasKey = wisp.recipient_address ? security.addresses_with_keys.includes(wisp.recipient_address) : false;
  const born = wisp.birth_timestamp ? new Date(wisp.birth_timestamp * 1000).toLocaleDateString(undefined, { month: "short", day: "numeric", year: "2-digit" }) : null;
  const Row = ({ label, children }: { label: string; children: React.ReactNode }) => (
    // A value too wide to sit beside its label goes whole to the line below, rather than leaving
    // its last characters alone on a line of their own; only one wider than the card breaks.
    <div className="flex min-w-0 flex-wrap items-center justify-between gap-x-2 text-xs">
      <span className="shrink-0 text-tertiary">{label}</span>
      <span className="ml-auto min-w-0 max-w-full break-all text-right">{children}</span>
    </div>
  );

  return (
    <div className="flex h-full flex-col gap-3 overflow-y-auto overflow-x-hidden p-4">
      <div className="flex items-center justify-between">
        <h3 className="font-display text-sm font-bold text-primary">Blockchain Data</h3>
        <div className="flex gap-1">
          <button type="button" title="Change avatar photo" aria-label="Change avatar photo" onClick={() => void avatar.choose()} className="cursor-pointer px-1">
            📷
          </button>
          {/* The page's own tip: it goes with this face, not left over the next one. */}
          <button type="button" aria-label="Flip to relationship stats" {...flipTip.tipProps} onClick={onFlip} className="cursor-pointer px-1">
            🔄
          </button>
          {flipTip.tip}
        </div>
      </div>
      {wisp.wallet_address && (
        <div className="flex flex-col gap-2 rounded-lg border border-glass-border p-2">
          <div className="flex items-center justify-between text-xs">
            <span className="text-tertiary">Wallet</span>
            <span aria-label="Card balance" className="font-mono text-primary">
              {loading ? "..." : bch(balance ?? 0)}
            </span>
          </div>
          {needsKey && balance !== null && balance > 0 && <p className="text-xs text-accent-warning">{ownerKeyNotice(wisp)}</p>}
          {!sweepOpen ? (
            <Button size="sm" variant="secondary" disabled={!(balance !== null && balance > 0) || loading || needsKey} onClick={() => setSweepOpen(true)}>
              ↓ Sweep Funds
            </Button>
          ) : (
            // The address takes the face's whole width, the buttons the line below: beside them
            // it was squeezed to a few letters on a card this narrow.
            <div className="flex flex-wrap items-center gap-1" data-sweep-form>
              <input
                aria-label="Sweep address"
                value={sweepAddress}
                onChange={(e) => setSweepAddress(e.target.value)}
                placeholder="bitcoincash:q..."
                className="glass-input w-full min-w-0 px-2 py-1 text-xs"
              />
              <Button size="sm" className="flex-1" disabled={!sweepAddress.trim() || sweeping} onClick={() => void sweep()}>
                {sweeping ? "Sweeping..." : "Confirm Sweep"}
              </Button>
              <button
                type="button"
                aria-label="Close sweep"
                onClick={() => {
                  setSweepOpen(false);
                  setSweepAddress("");
                  setSweepResult("");
                  setSweepUnknown(null);
                }}
                className="cursor-pointer px-1"
              >
                ✕
              </button>
            </div>
          )}
          {sweepResult && <p className={`text-xs ${sweepResult.startsWith("✓") ? "text-accent-primary" : "text-accent-danger"}`}>{sweepResult}</p>}
          {sweepUnknown && <UnknownOutcome wispId={wisp.wisp_id} what={`the sweep of ${wisp.name}'s wallet`} reason={sweepUnknown} />}
        </div>
      )}
      {wisp.home_blockchain && <Row label="Chain:">{wisp.home_blockchain === "bitcoincash" ? "BCH" : wisp.home_blockchain}</Row>}
      {born && <Row label="Born:">{born}</Row>}
      {(wisp.recipient_address || wisp.wallet_address) && (
        <section className="flex flex-col gap-1">
          <h4 className="text-xs font-semibold text-secondary">📍 Addresses</h4>
          {wisp.recipient_address && (
            <Row label="NFT (z):">
              <ChainLink value={wisp.recipient_address} kind="address" network={network} />
            </Row>
          )}
          {wisp.wallet_address && (
            <Row label="Wallet (p):">
              <ChainLink value={wisp.wallet_address} kind="address" network={network} />
            </Row>
          )}
        </section>
      )}
      {(wisp.nft_category_id || wisp.mint_txid || wisp.commitment || wisp.public_key) && (
        <section className="flex flex-col gap-1">
          <h4 className="text-xs font-semibold text-secondary">🎫 NFT Identity</h4>
          {wisp.nft_category_id && (
            <Row label="Category:">
              <ChainLink value={wisp.nft_category_id} kind="hash" network={network} />
            </Row>
          )}
          {wisp.mint_txid && (
            <Row label="Mint TX:">
              <ChainLink value={wisp.mint_txid} kind="transaction" network={network} />
            </Row>
          )}
          {wisp.commitment && (
            <Row label="Commit:">
              <ChainLink value={wisp.commitment} kind="hash" network={network} />
            </Row>
          )}
          {wisp.public_key && (
            <Row label="Pubkey:">
              <ChainLink value={wisp.public_key} kind="none" network={network} />
            </Row>
          )}
        </section>
      )}
      {(wisp.avatar_ipfs_cid || wisp.bcmr_uri) && (
        <section className="flex flex-col gap-1">
          <h4 className="text-xs font-semibold text-secondary">🌐 IPFS</h4>
          {wisp.avatar_ipfs_cid && (
            <Row label="Avatar:">
              <ChainLink value={wisp.avatar_ipfs_cid} kind="ipfs" network={network} />
            </Row>
          )}
          {wisp.bcmr_uri && (
            <Row label="BCMR:">
              <ChainLink value={wisp.bcmr_uri} kind="ipfs" network={network} />
            </Row>
          )}
        </section>
      )}
      {wisp.recipient_address && (
        <Button size="sm" variant="secondary" onClick={() => setOwnerKeyOpen(true)}>
          {hasKey ? "Private Key ✓" : "Private Key"}
        </Button>
      )}
      {avatar.problem && !avatar.source && (
        <p role="alert" className="text-xs text-accent-danger">
          {avatar.problem}
        </p>
      )}
      <p className="mt-auto text-center text-xs text-tertiary">Click 🔄 to see relationships</p>
      {ownerKeyOpen &&
        OwnerKeyDialog &&
        createPortal(
        <OwnerKeyDialog
          isOpen
          wisp={wisp}
          wisps={allWisps}
          walletSecurity={security}
          onClose={() => setOwnerKeyOpen(false)}
          onSave={loadSecurity}
        />,
        document.body,
      )}
      {avatar.dialog &&
        createPortal(
        <CropDialog
          {...avatar.dialog}
          shape="rect"
          zoomStep={0.01}
          confirmLabel="Save Photo"
          busyLabel="Saving..."
        />,
        document.body,
      )}
    </div>
  );
}
