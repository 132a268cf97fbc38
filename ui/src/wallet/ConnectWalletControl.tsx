import { Button } from "../shared/Button";
import { useWalletLink } from "./link/walletLink";

/** Short form of an address: the prefix, the first 6 and the last 4 characters of the rest. */
export function shortAddress(address: string): string {
  if (address.length <= 20) return address;
  const colon = address.indexOf(":");
  const [head, rest] = colon >= 0 ? [address.slice(0, colon + 1), address.slice(colon + 1)] : ["", address];
  return `${head}${rest.slice(0, 6)}...${rest.slice(-4)}`;
}

/** Links and unlinks the user's wallets. */
export function ConnectWalletControl({ className = "" }: { className?: string }) {
  const link = useWalletLink();
  if (link.connecting) {
    return (
      <div className={className}>
        <Button size="sm" disabled>
          Connecting...
        </Button>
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
            <Button size="sm" variant="ghost" title="Disconnect this wallet" onClick={() => void link.disconnect(s.topic)}>
              Disconnect
            </Button>
          </div>
        ))}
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
