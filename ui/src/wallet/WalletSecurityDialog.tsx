import { useEffect, useState } from "react";
import { Button } from "../shared/Button";
import { Modal } from "../shared/Modal";
import type { Wisp } from "../shared/records";
import { useWalletApi } from "./api";
import { thrownMessage } from "../shared/errorText";

export interface WalletSecurity {
  addresses_with_keys: string[];
  whitelists: Record<string, string[]>;
}

interface Props {
  isOpen: boolean;
  wisp: Wisp;
  wisps: Wisp[];
  walletSecurity: WalletSecurity;
  onClose: () => void;
  onSave: () => void;
}

// A command's failure arrives as plain text, not an error object: the dialog's own words stand for it.
const messageOr = thrownMessage;
const answerError = (answer: unknown, fallback: string) => {
  const e = answer && typeof answer === "object" ? (answer as { error?: unknown }).error : undefined;
  return typeof e === "string" && e ? e : fallback;
};
const succeeded = (answer: unknown) => Boolean(answer && typeof answer === "object" && (answer as { success?: unknown }).success === true);

/**
 * The owner key of one wisp (as a WIF key or a seed phrase) and its auto-send whitelist. A typed
 * key or phrase never outlives the dialog: it is emptied after use and when the dialog closes.
 */
export function WalletSecurityDialog({ isOpen, wisp, wisps, walletSecurity, onClose, onSave }: Props) {
  const api = useWalletApi();
  const [wif, setWif] = useState("");
  const [phrase, setPhrase] = useState("");
  const [mode, setMode] = useState<"seed" | "wif">("seed");
  const [showWif, setShowWif] = useState(false);
  const [showPhrase, setShowPhrase] = useState(false);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [whitelist, setWhitelist] = useState<string[]>(walletSecurity.whitelists[wisp.wisp_id] ?? []);

  useEffect(() => setWhitelist(walletSecurity.whitelists[wisp.wisp_id] ?? []), [walletSecurity, wisp.wisp_id]);
  useEffect(() => {
    if (isOpen) return;
    setWif("");
    setPhrase("");
    setShowWif(false);
    setShowPhrase(false);
  }, [isOpen]);
  if (!isOpen) return null;

  const nftAddress = wisp.recipient_address ?? "";
  const keyStored = walletSecurity.addresses_with_keys.includes(nftAddress);
  const candidates = wisps.filter((w) => w.wisp_id !== wisp.wisp_id && w.wallet_address);

  // A refused key or phrase stays typed for correcting; a stored one is emptied at once.
  const storeKey = async (send: () => Promise<unknown>, clear: () => void, fallback: string) => {
    setSaving(true);
    setError(null);
    try {
      const answer = await send();
      if (succeeded(answer)) {
        clear();
        onSave();
      } else setError(answerError(answer, fallback));
    } catch (err) {
      setError(messageOr(err, fallback));
    } finally {
      setSaving(false);
    }
  };
  const saveWif = () =>
    wif.trim() ? storeKey(() => api.saveOwnerKey(nftAddress, wif), () => setWif(""), "Failed to save key") : undefined;
  const importPhrase = () => {
    const seedPhrase = phrase.trim();
    if (!seedPhrase) return;
    return storeKey(() => api.importSeedPhrase(nftAddress, seedPhrase), () => setPhrase(""), "Failed to import seed phrase");
  };

  const deleteKey = async () => {
    setDeleting(true);
    setError(null);
    try {
      await api.deleteOwnerKey(nftAddress);
      onSave();
    } catch (err) {
      setError(messageOr(err, "Failed to delete key"));
    } finally {
      setDeleting(false);
    }
  };

  const toggle = async (address: string, ticked: boolean) => {
    const before = whitelist;
    const next = ticked ? [...before, address] : before.filter((a) => a !== address);
    setWhitelist(next);
    try {
      await api.updateWhitelist(wisp.wisp_id, next);
      onSave();
    } catch (err) {
      setWhitelist(before);
      setError(messageOr(err, "Failed to update whitelist"));
    }
  };

  return (
    <Modal title="🔐 Wallet Security" subtitle={wisp.name} overlayClassName="z-50 bg-black/60 backdrop-blur-sm" className="gap-4" onOutsideClick={onClose}>
      {error && <div className="rounded border border-accent-danger/50 bg-accent-danger/10 p-2 text-sm text-accent-danger">{error}</div>}
      <section>
        <h3 className="font-semibold text-primary">Owner Private Key</h3>
        <p className="mt-1 break-all text-xs text-secondary">Owner Address: {nftAddress}</p>
        {keyStored ? (
          <div className="mt-2 flex items-center gap-2 text-sm">
            <span className="text-accent-success">✓</span> Key stored for this address
            <Button size="sm" variant="danger" disabled={deleting} onClick={deleteKey}>
              {deleting ? "..." : "Delete"}
            </Button>
          </div>
        ) : (
          <div className="mt-2 flex flex-col gap-2">
            <div className="flex gap-2">
              <Button size="sm" variant={mode === "seed" ? "primary" : "ghost"} onClick={() => setMode("seed")}>
                Seed Phrase
              </Button>
              <Button size="sm" variant={mode === "wif" ? "primary" : "ghost"} onClick={() => setMode("wif")}>
                WIF Key
              </Button>
            </div>
            {mode === "seed" ? (
              <>
                <div className="flex gap-2">
                  <textarea
                    rows={3}
                    className="glass-input min-w-0 flex-1 p-2 text-sm"
                    style={showPhrase ? undefined : ({ WebkitTextSecurity: "disc" } as React.CSSProperties)}
                    placeholder="Enter your 12-word seed phrase from Cashonize..."
                    autoComplete="off"
                    spellCheck={false}
                    value={phrase}
                    onChange={(e) => setPhrase(e.target.value)}
                  />
                  <button type="button" aria-label="Show seed phrase" onClick={() => setShowPhrase(!showPhrase)}>
                    {showPhrase ? "🙈" : "👁"}
                  </button>
                </div>
                <Button size="sm" disabled={!phrase.trim() || saving} onClick={importPhrase}>
                  {saving ? "Deriving key..." : "Import from Seed Phrase"}
                </Button>
                <p className="text-xs text-tertiary">Your seed phrase is used locally to derive the private key. It is never sent anywhere.</p>
              </>
            ) : (
              <div className="flex gap-2">
                <input
                  type={showWif ? "text" : "password"}
                  className="glass-input min-w-0 flex-1 p-2 text-sm"
                  placeholder="Enter WIF private key..."
                  autoComplete="off"
                  value={wif}
                  onChange={(e) => setWif(e.target.value)}
                />
                <button type="button" aria-label="Show key" onClick={() => setShowWif(!showWif)}>
                  {showWif ? "🙈" : "👁"}
                </button>
                <Button size="sm" disabled={!wif || saving} onClick={saveWif}>
                  {saving ? "..." : "Save"}
                </Button>
              </div>
            )}
          </div>
        )}
      </section>
      <hr className="border-glass-border" />
      <section>
        <h3 className="font-semibold text-primary">Auto-Send Whitelist</h3>
        <p className="mt-1 text-xs text-secondary">{wisp.name} can send BCH to these Wisps without your approval:</p>
        {!keyStored ? (
          <p className="mt-2 text-xs text-tertiary">Store owner key first to enable auto-send whitelist.</p>
        ) : candidates.length === 0 ? (
          <p className="mt-2 text-xs text-tertiary">No other Wisps with wallets to whitelist.</p>
        ) : (
          <ul className="mt-2 flex max-h-48 flex-col gap-2 overflow-y-auto">
            {candidates.map((c) => (
              <li key={c.wisp_id}>
                <label className="flex items-start gap-2 text-sm">
                  <input type="checkbox" checked={whitelist.includes(c.wallet_address!)} onChange={(e) => void toggle(c.wallet_address!, e.target.checked)} />
                  <span>
                    <span className="text-primary">{c.name}</span>
                    <span className="block break-all font-mono text-xs text-tertiary">{c.wallet_address}</span>
                  </span>
                </label>
              </li>
            ))}
          </ul>
        )}
      </section>
      <Button variant="secondary" onClick={onClose}>
        Close
      </Button>
    </Modal>
  );
}
