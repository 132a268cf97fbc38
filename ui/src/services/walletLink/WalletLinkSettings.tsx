import { useState } from "react";
import { Button } from "../../shared/Button";
import { Input } from "../../shared/Input";
import { saveProjectId, storedProjectId } from "./chainPeers";

export const WALLET_LINK_CARD_TITLE = "🔗 Wallet Link";

/**
 * The relay project id the wallet link pairs with. Without one no wallet can be linked; it is no
 * secret (every wallet that pairs sees it), so it is kept with the page's other settings.
 */
export function WalletLinkSettings({ toast }: { toast: (message: string, kind?: "success" | "error") => void }) {
  const [text, setText] = useState(storedProjectId);
  const [error, setError] = useState<string | null>(null);
  const save = () => {
    if (!saveProjectId(text)) {
      setError("A project ID is 32 hexadecimal digits");
      return;
    }
    setError(null);
    setText(storedProjectId());
    toast(storedProjectId() ? "✅ WalletConnect project ID saved" : "✅ WalletConnect project ID removed");
  };
  return (
    <div className="flex flex-col gap-3 text-sm">
      <p className="text-secondary">
        Wallets are linked through the WalletConnect relay, which needs a project ID of your own. Without one, no wallet can be connected.
      </p>
      <Input label="WalletConnect project ID" placeholder="32 hexadecimal digits" value={text} onChange={setText} error={error} className="[&_input]:font-mono" />
      <p className="text-xs text-tertiary">A new ID is used at once while no wallet is linked; otherwise the next time Wisps starts.</p>
      <Button size="sm" onClick={save} disabled={text.trim() === storedProjectId()}>
        Save
      </Button>
    </div>
  );
}
