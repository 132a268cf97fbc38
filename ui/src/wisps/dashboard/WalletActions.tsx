import { useLayoutEffect, useRef, useState } from "react";
import { formatBch } from "../../shared/amounts";
import { Button } from "../../shared/Button";
import { errorMessage, errorText } from "../../shared/errorText";
import { Input } from "../../shared/Input";
import { Modal } from "../../shared/Modal";
import type { Wisp } from "../../shared/records";
import { blocks, readScan, type ImportProgress, type ScannedWisp } from "../../services/restore/restoreData";
import { PINATA_API_KEYS_URL } from "../../shell/settings";
import { walletBalances, type WalletBalances } from "../../shell/wispServices";
import { ConnectWalletControl } from "../../services/walletLink/ConnectWalletControl";
import { useExternalWallet } from "../../services/walletLink/ExternalWalletProvider";
import { sweepSummary } from "./amounts";
import { ProgressSteps } from "../../services/restore/ProgressSteps";
import { wispsApi } from "../api";
import { session as signedIn } from "../../shell/ports";
import { storeOwnerKeyHow, sweepNeedsOwnerKey } from "../../shared/ownerKey";
import { refusedBeforeSending } from "../../shared/spendOutcome";
import { useTip } from "../../shared/useTip";
import { UnknownOutcome } from "../../services/spends/UnknownOutcome";
import { BroadcastOutcomeUnknown } from "../../services/walletLink/types";

// Balances live in the page's wallet store, which the cards' own refreshes and sweeps write too,
// so the total follows every change wherever it was made.
const balanceOf = (w: WalletBalances, wispId: string) => w.getWalletData(wispId)?.balance ?? 0;


/** "Total Balance" with its refresh, and "↓ Sweep All". */
export function BalanceActions({ roster }: { roster: Wisp[] }) {
  const userId = signedIn.use((s) => s.userId);
  const password = signedIn.use((s) => s.password);
  const wispIds = roster.map((w) => w.wisp_id);
  const total = walletBalances.use((w) => wispIds.reduce((sum, id) => sum + balanceOf(w, id), 0));
  const anyBalance = walletBalances.use((w) => wispIds.some((id) => balanceOf(w, id) > 0));
  // A roster with wallets starts out loading, so the total never shows a sum of nothing first.
  const [refreshing, setRefreshing] = useState(() => Boolean(userId) && password !== null && roster.some((w) => w.wallet_address));
  const [sweepOpen, setSweepOpen] = useState(false);
  const [address, setAddress] = useState("");
  const [sweeping, setSweeping] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  // Sweeps whose answer was lost: the wisp and why, each shown with its wallet history.
  const [unknown, setUnknown] = useState<{ wisp: Wisp; why: string }[]>([]);
  // The stored owner keys' addresses, read when Sweep All opens; null until then or when unreadable.
  const [keyed, setKeyed] = useState<string[] | null>(null);
  const sweepTip = useTip(anyBalance ? "Sweep all balances to one address" : "No balance to sweep");

  // Each load supersedes the one before: an answer of an older load (another roster, another
  // sign-in) is dropped, so it cannot overwrite a newer balance.
  const generation = useRef(0);
  // All balances in one call: one per wisp made a long roster wait for hundreds of them.
  const load = async (wispIds: string[]) => {
    const mine = ++generation.current;
    setRefreshing(true);
    const answer = wispIds.length ? await wispsApi.now.walletBalances(wispIds).catch(() => null) : null;
    if (mine !== generation.current) return;
    const asked = new Set(wispIds);
    const balances = Array.isArray(answer?.balances) ? answer.balances : [];
    for (const b of balances) {
      if (typeof b?.wisp_id === "string" && asked.has(b.wisp_id) && typeof b.balance_sats === "number") walletBalances.get().setBalance(b.wisp_id, b.balance_sats);
    }
    setRefreshing(false);
  };

  const walletIds = roster.filter((w) => w.wallet_address).map((w) => w.wisp_id);
  const walletKey = walletIds.join("\n");
  // Balances load with the Dashboard and again whenever the roster's wallets change. Asked before
  // the page paints, so the backend answers while a long roster is laid out and drawn.
  useLayoutEffect(() => {
    if (!userId || password === null) return;
    void load(walletKey ? walletKey.split("\n") : []);
    return () => {
      generation.current++;
      setRefreshing(false);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- load reads only its arguments and stable refs
  }, [walletKey, userId, password]);

  const refresh = async () => {
    if (refreshing || !userId || password === null) return;
    await load(walletIds);
  };

  const withMoney = (w: Wisp) => Boolean(w.wallet_address) && balanceOf(walletBalances.get(), w.wisp_id) > 0;
  // Wallets that cannot be swept until their owner key is stored: said before anything is typed.
  const keyless = keyed === null ? [] : roster.filter((w) => withMoney(w) && sweepNeedsOwnerKey(w, keyed));

  const openSweep = () => {
    setSweepOpen(true);
    wispsApi.now
      .walletSecurity()
      .then((a) => setKeyed(a?.success === true && Array.isArray(a.addresses_with_keys) ? a.addresses_with_keys.filter((x): x is string => typeof x === "string") : null))
      .catch((err) => console.error("Failed to load wallet security:", err));
  };

  const sweep = async () => {
    if (!address || !userId || password === null) return;
    setSweeping(true);
    setResult(null);
    setUnknown([]);
    let sweptSats = 0;
    let sweptCount = 0;
    const notes: string[] = [];
    const lost: { wisp: Wisp; why: string }[] = [];
    // Only a refusal before any broadcast is a failure; a lost answer may have moved the money.
    const failed = (w: Wisp, why: string) => (refusedBeforeSending(why) ? notes.push(`${w.name}: ${why}`) : lost.push({ wisp: w, why }));
    const skipped = new Set(keyless.map((w) => w.wisp_id));
    for (const w of roster) {
      if (!withMoney(w) || skipped.has(w.wisp_id)) continue;
      try {
        const r = await wispsApi.now.sweepWallet(w.wisp_id, address);
        if (r?.success === true) {
          sweptSats += typeof r.swept_sats === "number" ? r.swept_sats : 0;
          sweptCount++;
          walletBalances.get().setBalance(w.wisp_id, 0);
        } else failed(w, typeof r?.error === "string" && r.error ? r.error : "The sweep gave no answer");
      } catch (err) {
        failed(w, errorText(err));
      }
    }
    for (const w of roster.filter((x) => skipped.has(x.wisp_id))) notes.push(`${w.name}: not swept, its owner key is not stored`);
    setResult(sweepSummary({ sweptSats, sweptCount, notes, unknown: lost.length }));
    setUnknown(lost);
    setSweeping(false);
  };

  return (
    <div className="flex flex-wrap items-center gap-2">
      <div aria-label="Total Balance" aria-busy={refreshing} className="glass-card flex shrink-0 items-center gap-2 whitespace-nowrap px-3 py-1 text-sm">
        <span className="text-tertiary">Total Balance</span>
        <span className="font-mono text-primary">{refreshing ? "..." : `${formatBch(total)} BCH`}</span>
        <button type="button" title="Refresh all balances" aria-label="Refresh all balances" onClick={refresh} className="text-tertiary hover:text-primary">
          {refreshing ? "⟳" : "↻"}
        </button>
      </div>
      {sweepOpen ? (
        <span className="flex min-w-0 items-center gap-1">
          <input aria-label="Sweep address" placeholder="bitcoincash:q..." value={address} onChange={(e) => setAddress(e.target.value)} className="glass-input w-56 min-w-0 p-1 font-mono text-xs" />
          <Button size="sm" disabled={!address || sweeping} onClick={sweep}>
            {sweeping ? "..." : "✓"}
          </Button>
          <Button
            size="sm"
            variant="ghost"
            onClick={() => {
              setSweepOpen(false);
              setAddress("");
              setResult(null);
              setUnknown([]);
            }}
          >
            ✕
          </Button>
        </span>
      ) : (
        <span {...sweepTip.tipProps}>
          <Button size="sm" variant="secondary" disabled={!anyBalance || sweeping} onClick={openSweep}>
            ↓ Sweep All
          </Button>
          {sweepTip.tip}
        </span>
      )}
      {sweepOpen && keyless.length > 0 && (
        <p role="note" className="basis-full text-xs text-accent-warning">
          Sweeping needs the owner key, which is not stored, for {keyless.map((w) => w.name).join(", ")}: {keyless.length === 1 ? "that wallet is" : "those wallets are"} left
          out. {storeOwnerKeyHow(keyless)}
        </p>
      )}
      {result && (
        <span className={`text-xs ${result.startsWith("✓") ? "text-accent-success" : result.includes("Errors:") ? "text-accent-danger" : "text-accent-warning"}`}>{result}</span>
      )}
      {unknown.map(({ wisp, why }) => (
        <div key={wisp.wisp_id} className="basis-full">
          <UnknownOutcome wispId={wisp.wisp_id} what={`the sweep of ${wisp.name}'s wallet`} reason={why} />
        </div>
      ))}
    </div>
  );
}

type TransferStep = "idle" | "preparing" | "signing" | "finalizing";
const STEP_TEXT: Record<TransferStep, string> = {
  idle: "",
  preparing: "1/3 Syncing to IPFS and re-encrypting for recipient...",
  signing: "2/3 Waiting for wallet signature...",
  finalizing: "3/3 Finalizing transfer and cleaning up...",
};

/** The pre-checks of "Transfer": the message to show, or null to open the dialog. */
export function transferRefusal(wisp: Wisp | undefined, pinataConfigured: boolean | null): string | null {
  if (!wisp) return "Please select a Wisp to transfer";
  if (!wisp.nft_category_id) return "This Wisp does not have an NFT. Please mint an NFT first before transferring.";
  if (pinataConfigured === false)
    return `Pinata API key not configured.\n\nTo transfer your Wisp, you need to add your Pinata JWT in:\nSettings → API Keys → Pinata IPFS\n${PINATA_API_KEYS_URL}`;
  return null;
}

/** Sends the wisp's NFT, re-encrypted for the recipient, to its new owner; the local copy goes. */
export function TransferDialog({ wisp, notify, onClose, onDone }: { wisp: Wisp; notify: (t: string) => void; onClose: () => void; onDone: () => void }) {
  const userId = signedIn.use((s) => s.userId);
  const password = signedIn.use((s) => s.password);
  const link = useExternalWallet();
  const session = link.sessions[0] ?? null;
  const [recipient, setRecipient] = useState("");
  const [publicKey, setPublicKey] = useState("");
  const [looking, setLooking] = useState(false);
  const [confirmed, setConfirmed] = useState(false);
  const [step, setStep] = useState<TransferStep>("idle");
  const transferring = step !== "idle";

  const lookup = async () => {
    if (!userId) return;
    setLooking(true);
    try {
      const r = await wispsApi.now.resolvePublicKey(recipient.trim());
      if (r?.found === true && typeof r.public_key === "string" && r.public_key) setPublicKey(r.public_key);
      else notify("Could not find public key for this address.\n\nThe recipient may not have spent from this address yet.\nPlease ask them for their public key directly.");
    } catch (err) {
      notify(`Failed to resolve public key: ${errorText(err)}`);
    } finally {
      setLooking(false);
    }
  };

  const transfer = async () => {
    if (!userId || password === null) return notify("Missing required data");
    if (!recipient.trim() || !publicKey.trim()) return notify("Please fill in recipient address and public key");
    if (!session?.address)
      return notify("Please connect your wallet via WalletConnect first. Your wallet signs the NFT transfer — no private key needed.");
    if (!confirmed) return notify("Please confirm that you understand this action is irreversible");
    let txid = "";
    try {
      setStep("preparing");
      const prepared = await wispsApi.now.prepareTransfer(wisp.wisp_id, {
        recipientAddress: recipient.trim(),
        recipientPublicKey: publicKey.trim(),
        senderAddress: session.address,
      });
      if (prepared?.success !== true || !prepared.wc_transaction || typeof prepared.pending_transfer_id !== "string") {
        notify(`Transfer preparation failed: ${String(prepared?.error ?? "")}`);
        return;
      }
      const pendingTransferId = prepared.pending_transfer_id;
      setStep("signing");
      const wcTransaction = typeof prepared.wc_transaction === "string" ? prepared.wc_transaction : JSON.stringify(prepared.wc_transaction);
      txid = (await link.signTransactionWith(session.topic, wcTransaction)).signedTransactionHash;
      setStep("finalizing");
      const done = await wispsApi.now.finalizeTransfer(pendingTransferId, txid);
      if (done?.success === true) {
        notify(`Transfer successful!\n\nTransaction: ${txid}\nRecipient: ${String(done.recipient_address ?? "")}\n\n${wisp.name} has been transferred and removed from your device.`);
        onClose();
        onDone();
      } else {
        notify(`Transfer finalize failed: ${String(done?.error ?? "")}\n\nThe NFT was already sent (txid: ${txid}). Your local data may still exist.`);
      }
    } catch (err) {
      if (err instanceof BroadcastOutcomeUnknown) {
        // The NFT may have left: not a failure, and not finalised until the chain shows it.
        notify(`The outcome of the transfer is unknown: no server confirmed its transaction (TXID ${err.txid}), which may or may not have been sent.\n\nCheck your wallet before trying again; ${wisp.name} stays on this device until then.`);
      } else notify(`Transfer failed: ${errorMessage(err)}`);
    } finally {
      setStep("idle");
    }
  };

  return (
    <Modal title={`Transfer ${wisp.name}`}>
      <div className="mt-3 flex flex-col gap-3 text-sm">
        <p className="font-semibold text-accent-danger">WARNING: This action is IRREVERSIBLE. Your local copy will be permanently deleted.</p>
        <div className="flex items-end gap-2">
          <Input label="Recipient BCH Address" placeholder="bitcoincash:qz..." value={recipient} onChange={setRecipient} className="flex-1" />
          <Button size="sm" variant="secondary" title="Try to find public key from blockchain" disabled={!recipient.trim() || looking} onClick={lookup}>
            {looking ? "..." : "Lookup"}
          </Button>
        </div>
        <Input label="Recipient Public Key (66 hex chars)" placeholder="02 or 03 followed by 64 hex characters" value={publicKey} onChange={setPublicKey} />
        <p className="text-tertiary">Click "Lookup" to auto-resolve, or ask recipient for their public key</p>
        <section>
          <h3 className="font-semibold text-primary">Sign with Wallet</h3>
          <ConnectWalletControl className="mt-1" />
          <p className="mt-1 text-tertiary">
            {session ? `Connected: ${session.address.slice(0, 28)}...` : "Connect your BCH wallet — it will sign the NFT transfer. No private key needed."}
          </p>
        </section>
        <label className="flex items-start gap-2">
          <input type="checkbox" checked={confirmed} onChange={(e) => setConfirmed(e.target.checked)} />
          <span className="min-w-0 break-words">
            I understand that transferring <strong>{wisp.name}</strong> will permanently delete my local copy. The only way to recover this Wisp will be to
            import it from the recipient's wallet.
          </span>
        </label>
        {transferring && <p className="text-accent-primary">{STEP_TEXT[step]}</p>}
      </div>
      <div className="mt-5 flex gap-3">
        <Button variant="secondary" className="flex-1" disabled={transferring} onClick={onClose}>
          Cancel
        </Button>
        <Button variant="danger" className="flex-1" disabled={transferring || !confirmed || !recipient.trim() || !publicKey.trim() || !session} onClick={transfer}>
          {step === "preparing" ? "Preparing..." : step === "signing" ? "Sign in Wallet..." : step === "finalizing" ? "Finalizing..." : "Transfer Wisp"}
        </Button>
      </div>
    </Modal>
  );
}

/** "Scan Wallet": the wisps whose NFTs the connected wallet holds, imported all at once. */
export function ScanWalletDialog({
  pinataConfigured,
  notify,
  onClose,
  onImported,
  onImporting,
}: { pinataConfigured: boolean; notify: (t: string) => void; onClose: () => void; onImported: () => void; onImporting?: (on: boolean) => void }) {
  const userId = signedIn.use((s) => s.userId);
  const password = signedIn.use((s) => s.password);
  const link = useExternalWallet();
  const address = link.sessions[0]?.address ?? "";
  const [scanning, setScanning] = useState(false);
  const [importing, setImporting] = useState(false);
  const [found, setFound] = useState<ScannedWisp[] | null>(null);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const fresh = (found ?? []).filter((w) => !w.alreadyImported);

  const scan = async () => {
    if (!userId || !address) return;
    setScanning(true);
    try {
      const r = await wispsApi.now.scanWallet(address);
      if (r?.success === true && Array.isArray(r.wisps)) setFound(readScan(r.wisps));
      else notify(`Scan failed: ${String(r?.error ?? "")}`);
    } catch (err) {
      notify(`Scan failed: ${errorText(err)}`);
    } finally {
      setScanning(false);
    }
  };

  const importAll = async () => {
    if (!userId || password === null) return;
    setImporting(true);
    onImporting?.(true);
    let imported = 0;
    const failures: string[] = [];
    try {
      for (const [i, w] of fresh.entries()) {
        setProgress({ current: i + 1, total: fresh.length, step: "downloading", name: w.wispName });
        try {
          const r = await wispsApi.now.importFromWallet(w.categoryId);
          if (r?.success === true) imported++;
          else failures.push(`${w.wispName}: ${String(r?.error ?? "")}`);
        } catch (err) {
          failures.push(`${w.wispName}: ${errorText(err)}`);
        }
      }
      if (imported > 0 && pinataConfigured) {
        setProgress({ current: fresh.length, total: fresh.length, step: "uploading", name: "All Wisps" });
        await wispsApi.now.exportAccountBackupIpfs(null).catch((err) =>
          console.log("IPFS sync after import failed (non-fatal):", err),
        );
      }
      if (imported > 0) {
        setProgress({ current: fresh.length, total: fresh.length, step: "done" });
        onImported();
        await new Promise((r) => setTimeout(r, 1200));
        onClose();
      } else {
        notify(`Imported ${imported} of ${fresh.length} Wisp(s).${failures.length ? `\n${failures.length} failed:\n${failures.join("\n")}` : ""}`);
      }
    } catch (err) {
      notify(`Import failed: ${errorText(err)}`);
    } finally {
      setImporting(false);
      onImporting?.(false);
    }
  };

  return (
    <Modal title="Scan Wallet">
      <div className="mt-3 flex flex-col gap-3 text-sm">
        <p className="text-secondary">Connect your wallet to scan for Wisps and import them all at once. Your master password decrypts the data — no private key needed.</p>
        <h3 className="font-semibold text-primary">Connect Wallet</h3>
        <ConnectWalletControl />
        {address && found === null && !scanning && !importing && (
          <Button size="sm" onClick={scan}>
            Scan for Wisps
          </Button>
        )}
        {scanning && <p>Scanning wallet for Wisps...</p>}
        {found && (
          <div>
            <p>
              Found {found.length} Wisp(s) in wallet{found.length > 0 && fresh.length === 0 ? " — all already imported" : ""}
            </p>
            {found.length === 0 && <p className="text-tertiary">No Wisps found for this wallet address.</p>}
            <ul className="mt-1">
              {found.map((w) => (
                <li key={w.categoryId} className={w.alreadyImported ? "opacity-50" : ""}>
                  {w.wispName} {w.alreadyImported && "(already imported)"} <span className="font-mono text-tertiary">{w.wispId}</span> {blocks(w.chainLength)}
                </li>
              ))}
            </ul>
          </div>
        )}
        {progress && <ProgressSteps progress={progress} labels={{ downloading: "Downloading & decrypting from IPFS ", uploading: "Uploading to your Pinata backup...", done: "All done — Wisp(s) ready" }} />}
      </div>
      <div className="mt-5 flex gap-3">
        <Button variant="secondary" className="flex-1" disabled={importing} onClick={onClose}>
          Cancel
        </Button>
        {found && (
          <Button className="flex-1" disabled={importing || fresh.length === 0} onClick={importAll}>
            {importing ? "Importing..." : fresh.length === 0 ? "All Imported" : `Import (${fresh.length})`}
          </Button>
        )}
      </div>
    </Modal>
  );
}
