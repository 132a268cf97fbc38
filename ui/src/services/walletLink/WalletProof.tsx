import { QRCodeSVG } from "qrcode.react";
import { useState } from "react";
import { Button } from "../../shared/Button";
import { copyToClipboard } from "../../shared/copyToClipboard";
import { errorMessage } from "../../shared/errorText";
import { useFlash } from "../../shared/useFlash";
import { backupKeyMessage } from "../../shell/linkSettings";
import { connect, getSession, signMessage } from "./externalWallet";

export interface WalletProofValue {
  signature: string;
  address: string;
}

export const RESTORE_SIGN_PROMPT = "Wisps needs to verify wallet ownership to decrypt your backup";

/**
 * Proves that the user holds the wallet: the open session (or a newly paired one) signs the
 * backup-key message. Pairing links go to `onUri` while the user pairs.
 */
export async function proveWallet(onUri: (uri: string) => void, prompt = RESTORE_SIGN_PROMPT): Promise<WalletProofValue> {
  const session = getSession() ?? (await connect(onUri));
  const signature = await signMessage(backupKeyMessage(), prompt, session.topic);
  return { signature, address: session.address };
}

interface WalletProofProps {
  proof: WalletProofValue | null;
  onProof: (proof: WalletProofValue | null) => void;
  /** The line shown before a signature is held. */
  intro: string;
  qrSize: number;
  buttonLabel?: string;
  /** The block's heading. */
  heading?: string;
  /** While a signature is held, only "✓ " and the signer, without the sign-in screen's wording. */
  brief?: boolean;
}

/** The wallet block of the restore dialogs: connect, sign, and show who signed. */
export function WalletProof({ proof, onProof, intro, qrSize, buttonLabel = "🔗 Connect Wallet", heading = "Wallet Authentication", brief = false }: WalletProofProps) {
  const [signing, setSigning] = useState(false);
  const [uri, setUri] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [copied, flashCopied] = useFlash();

  const connect = async () => {
    setSigning(true);
    setError(null);
    setUri("");
    try {
      onProof(await proveWallet(setUri));
      setUri("");
    } catch (err) {
      console.log("WC sign failed:", err);
      setError(`Wallet connection failed: ${errorMessage(err)}`);
    } finally {
      setSigning(false);
    }
  };

  return (
    <section aria-label={heading} className="mt-4 rounded-lg border border-white/10 p-3 text-sm">
      <h3 className="font-semibold text-primary">{heading}</h3>
      {proof ? (
        <div className="mt-1 flex items-center justify-between gap-2">
          {brief ? (
            <p className="text-accent-success">
              ✓ <span className="font-mono">{proof.address.slice(0, 16)}...</span>
            </p>
          ) : (
            <p className="text-accent-success">
              ✓ Connected: <span className="font-mono">{proof.address.slice(0, 16)}...</span>
              <br />
              <span className="text-tertiary">Wallet verified. You can proceed with restore.</span>
            </p>
          )}
          <Button size="sm" variant="ghost" onClick={() => onProof(null)}>
            Clear Signature
          </Button>
        </div>
      ) : (
        <>
          <p className="mt-1 text-secondary">{intro}</p>
          <Button size="sm" className="mt-2" disabled={signing} onClick={connect}>
            {signing ? "Connecting..." : buttonLabel}
          </Button>
        </>
      )}
      {uri && (
        <div className="mt-3 flex flex-col items-center gap-2">
          <p className="text-tertiary">Scan with Cashonize or Zapit:</p>
          <div className="rounded bg-white p-2">
            <QRCodeSVG value={uri} size={qrSize} aria-label="Pairing QR code" />
          </div>
          <Button size="sm" variant="secondary" onClick={() => flashCopied(() => copyToClipboard(uri))}>
            {copied ? "✓ Copied!" : "Copy URL"}
          </Button>
        </div>
      )}
      {error && (
        <p role="alert" className="mt-2 text-accent-danger">
          {error}
        </p>
      )}
    </section>
  );
}
