import { QRCodeSVG } from "qrcode.react";
import { useState } from "react";
import { Button } from "../../shared/Button";
import { copyToClipboard } from "../../shared/copyToClipboard";
import { useFlash } from "../../shared/useFlash";
import { useExternalWallet } from "./ExternalWalletProvider";

/** Short form of an address: the prefix, the first 6 and the last 4 characters of the rest. */
export function shortAddress(address: string): string {
  if (address.length <= 20) return address;
  const colon = address.indexOf(":");
  const [head, rest] = colon >= 0 ? [address.slice(0, colon + 1), address.slice(colon + 1)] : ["", address];
  return `${head}${rest.slice(0, 6)}...${rest.slice(-4)}`;
}

/** Links and unlinks the user's wallets; `compact` folds the linked ones into a drop-down. */
export function ConnectWalletControl({ className = "", compact = false }: { className?: string; compact?: boolean }) {
  const link = useExternalWallet();
  const [copied, flashCopied] = useFlash();
  const [listOpen, setListOpen] = useState(false);
  if (link.connecting && link.wcUri) {
    const uri = link.wcUri;
    return (
      <div className={`flex flex-col items-center gap-2 text-xs ${className}`}>
        <div className="rounded bg-white p-2">
          <QRCodeSVG value={uri} size={200} aria-label="Pairing QR code" />
        </div>
        <p className="text-secondary">Scan with your BCH wallet, or copy the URI below:</p>
        <div className="flex w-full gap-2">
          <input readOnly value={uri} onClick={(e) => e.currentTarget.select()} className="glass-input min-w-0 flex-1 p-1 font-mono" aria-label="Pairing URI" />
          <Button size="sm" variant="secondary" onClick={() => flashCopied(() => copyToClipboard(uri))}>
            {copied ? "Copied!" : "Copy"}
          </Button>
        </div>
        <p className="text-tertiary">Waiting for wallet to connect...</p>
      </div>
    );
  }
  if (link.connecting) {
    return (
      <div className={className}>
        <Button size="sm" disabled>
          Connecting...
        </Button>
      </div>
    );
  }
  if (link.sessions.length > 0 && compact) {
    const n = link.sessions.length;
    return (
      <div className={`relative ${className}`}>
        <button type="button" className="glass-button-secondary px-3 py-1 text-sm" title={`${n} wallet(s) connected`} aria-expanded={listOpen} onClick={() => setListOpen(!listOpen)}>
          {n} Wallet{n > 1 ? "s" : ""}
        </button>
        {listOpen && (
          <div className="glass-card absolute right-0 z-20 mt-1 flex min-w-[280px] flex-col gap-2 p-3" role="menu">
            {link.sessions.map((s) => (
              <div key={s.topic} className="flex items-center justify-between gap-2 text-xs">
                <span className="font-mono text-secondary" title={s.address}>
                  {shortAddress(s.address)}
                </span>
                <button type="button" className="px-2 text-secondary hover:text-accent-danger" aria-label={`Disconnect ${s.address}`} onClick={() => void link.disconnectSession(s.topic)}>
                  x
                </button>
              </div>
            ))}
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                setListOpen(false);
                void link.connect();
              }}
            >
              + Connect Another
            </Button>
          </div>
        )}
      </div>
    );
  }
  if (link.sessions.length > 0) {
    return (
      <div className={`flex flex-col gap-2 ${className}`}>
        {link.sessions.map((s) => (
          <div key={s.topic} className="flex items-center gap-2 text-xs">
            <span className="font-mono text-secondary" title={s.address}>
              {shortAddress(s.address)}
            </span>
            <Button size="sm" variant="ghost" title="Disconnect this wallet" onClick={() => void link.disconnectSession(s.topic)}>
              Disconnect
            </Button>
          </div>
        ))}
        <Button size="sm" variant="ghost" onClick={() => void link.connect()}>
          + Connect Another Wallet
        </Button>
      </div>
    );
  }
  return (
    <div className={className}>
      <Button size="sm" onClick={() => void link.connect()}>
        Connect Wallet
      </Button>
      {link.error && <p className="mt-1 text-xs text-accent-danger">{link.error}</p>}
    </div>
  );
}
