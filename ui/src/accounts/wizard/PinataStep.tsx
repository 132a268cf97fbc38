import { useState } from "react";
import { Button } from "../../shared/Button";
import { Input } from "../../shared/Input";
import { PINATA_SITE } from "../../shell/settings";
import { accountsApi } from "../api";

/** A pinning token is a JSON Web Token: it opens with "eyJ" and is at least 50 characters long. */
export const isPinataToken = (token: string) => token.startsWith("eyJ") && token.length >= 50;

/** Opens a page of the pinning service in the system browser, or in a new window when that fails. */
async function openPinata(path: string) {
  const url = PINATA_SITE.replace(/\/+$/, "") + path;
  try {
    await accountsApi.now.openExternalUrl(url);
  } catch {
    window.open(url, "_blank");
  }
}

interface PinataStepProps {
  initialToken: string;
  onContinue: (token: string) => void;
  onBack: () => void;
  setError: (error: string | null) => void;
}

/** The mandatory token of the IPFS pinning service that stores each wisp's NFT metadata. */
export function PinataStep({ initialToken, onContinue, onBack, setError }: PinataStepProps) {
  const [token, setToken] = useState(initialToken);
  const [shown, setShown] = useState(false);
  const valid = isPinataToken(token);
  return (
    <div className="flex flex-col gap-5">
      <h2 className="font-display text-2xl font-bold text-primary">Pinata IPFS Setup</h2>
      <p className="text-sm text-secondary">Each wisp's NFT metadata and avatar are stored on IPFS through Pinata. A free account is enough.</p>
      <ol className="ml-5 list-decimal text-sm text-secondary">
        <li>Create a Pinata account (or sign in).</li>
        <li>Open the API Keys page and create a new key with admin rights.</li>
        <li>Copy the JWT: it is shown only once, when the key is created.</li>
      </ol>
      <div className="flex flex-wrap gap-3">
        <Button variant="secondary" onClick={() => void openPinata("/register")}>
          Open Pinata Signup
        </Button>
        <Button variant="secondary" onClick={() => void openPinata("/developers/api-keys")}>
          Open API Keys Page
        </Button>
      </div>
      <div className="relative flex flex-col gap-1">
        <Input label="Pinata JWT Token" type={shown ? "text" : "password"} value={token} onChange={setToken} placeholder="eyJhbGciOi..." autoComplete="off" />
        <button type="button" onClick={() => setShown(!shown)} className="absolute top-0 right-0 cursor-pointer text-xs text-accent-primary">
          {shown ? "Hide" : "Show"}
        </button>
        {token !== "" && (
          <p className={valid ? "text-xs text-accent-primary" : "text-xs text-accent-warning"}>
            {valid ? "Valid JWT format" : 'JWT token should start with "eyJ" and be at least 50 characters'}
          </p>
        )}
      </div>
      <div className="flex justify-between gap-3">
        <Button variant="ghost" onClick={onBack}>
          Back
        </Button>
        <Button
          disabled={!valid}
          onClick={() => (valid ? onContinue(token) : setError('Please enter a valid Pinata JWT token (starts with "eyJ")'))}
        >
          Continue
        </Button>
      </div>
    </div>
  );
}
