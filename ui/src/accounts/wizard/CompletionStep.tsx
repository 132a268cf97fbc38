import { useEffect, useState } from "react";
import { Button } from "../../shared/Button";
import { MODEL_SERVER_MISSING } from "../../shared/modelServerHelp";
import { accountsApi } from "../api";

interface CompletionStepProps {
  userId: string;
  apiKeys: Record<string, string>;
  onGetStarted: () => void;
  onBack: () => void;
}

/** The summary: who the account is and whether cloud keys or local models will answer. */
export function CompletionStep({ userId, apiKeys, onGetStarted, onBack }: CompletionStepProps) {
  // The pinning token stores backups; it answers no chat, so alone it does not count as a key.
  const configured = Object.entries(apiKeys).some(([provider, k]) => provider !== "pinata" && k.trim() !== "");
  // Without a cloud key the wisps answer through the local model server: say so when it is not running.
  const [serverDown, setServerDown] = useState(false);
  useEffect(() => {
    if (configured) return;
    let live = true;
    accountsApi.now
      .ollamaStatus()
      .then((s) => live && setServerDown(s?.running !== true))
      .catch(() => live && setServerDown(true));
    return () => void (live = false);
  }, [configured]);
  return (
    <div className="flex flex-col gap-6">
      <h2 className="text-center font-display text-2xl font-bold text-primary">You're All Set!</h2>
      <dl className="grid grid-cols-[auto_1fr] gap-x-6 gap-y-3 rounded-lg border border-glass-border bg-tertiary/60 p-4 text-sm">
        <dt className="text-tertiary">Username</dt>
        <dd className="text-accent-primary">{userId}</dd>
        <dt className="text-tertiary">API Keys</dt>
        <dd className="text-primary">
          <span>{configured ? "Configured" : "Using Ollama (Local)"}</span>
          {!configured && serverDown && (
            <p role="note" className="mt-1 text-xs text-accent-warning">
              {MODEL_SERVER_MISSING} Until then, or until you add an API key in Settings, your wisps cannot answer.
            </p>
          )}
        </dd>
      </dl>
      <div className="flex justify-between gap-3">
        <Button variant="ghost" onClick={onBack}>
          Back
        </Button>
        <Button size="lg" onClick={onGetStarted}>
          Get Started
        </Button>
      </div>
    </div>
  );
}
