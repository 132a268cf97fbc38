import { useEffect, useState } from "react";
import { Button } from "../shared/Button";
import { errorText } from "../shared/errorText";
import { API_KEY_PAGES } from "../shell/settings";
import { ExternalLink } from "./ExternalLink";
import type { ShowToast } from "./toast";
import { useHasCredentials } from "../shell/api";
import { useSettingsApi } from "./api";
import { signInLoad } from "./signInLoads";

/** The key the card sends to test the key the backend already holds. */
export const SAVED_KEY = "__SAVED__";

export const KEY_PROVIDERS = [
  { id: "openai", label: "OpenAI", placeholder: "sk-..." },
  { id: "anthropic", label: "Anthropic (Claude)", placeholder: "sk-ant-..." },
  { id: "google", label: "Google AI (Gemini)", placeholder: "AIza..." },
  { id: "deepseek", label: "DeepSeek", placeholder: "sk-..." },
  { id: "perplexity", label: "Perplexity", placeholder: "pplx-..." },
  { id: "venice", label: "Venice (Private AI)", placeholder: "..." },
  { id: "nanogpt", label: "NanoGPT (Pay-per-prompt)", placeholder: "..." },
  { id: "pinata_jwt", label: "Pinata IPFS", placeholder: "eyJ..." },
  { id: "elevenlabs", label: "ElevenLabs (TTS)", placeholder: "..." },
  { id: "deepgram", label: "Deepgram (STT)", placeholder: "..." },
] as const;

interface Row {
  typed: string;
  shown: boolean;
  configured: boolean;
  validated: boolean | null;
  message: string | null;
}
const EMPTY_ROW: Row = { typed: "", shown: false, configured: false, validated: null, message: null };

interface Props {
  toast: ShowToast;
}

export function ApiKeysCard({ toast }: Props) {
  const api = useSettingsApi();
  const ready = useHasCredentials();
  const [rows, setRows] = useState<Record<string, Row>>(() => Object.fromEntries(KEY_PROVIDERS.map((p) => [p.id, EMPTY_ROW])));
  const [saving, setSaving] = useState<string | null>(null);
  const [testing, setTesting] = useState<string | null>(null);
  const change = (id: string, patch: Partial<Row>) => setRows((r) => ({ ...r, [id]: { ...r[id], ...patch } }));

  useEffect(() => {
    if (!ready) return;
    signInLoad("configuredApiKeys", api.configuredApiKeys)
      .then((answer) => {
        const stored = Array.isArray(answer?.providers) ? answer.providers : [];
        setRows((r) =>
          Object.fromEntries(KEY_PROVIDERS.map((p) => [p.id, { ...r[p.id], configured: stored.includes(p.id), validated: null, message: null }])),
        );
      })
      .catch((err) => console.error("Failed to load configured keys:", err));
  }, [ready, api]);

  const save = async (id: string, label: string) => {
    const key = rows[id].typed;
    if (!key.trim()) return toast("Please enter an API key", "error");
    setSaving(id);
    try {
      const answer = await api.saveApiKey(id, key);
      if (answer?.success === true) {
        change(id, { configured: true, typed: "" });
        toast(`${label} API key saved successfully`);
      } else {
        toast(`Failed to save API key: ${String(answer?.error ?? "unknown error")}`, "error");
      }
    } catch (err) {
      console.error("Failed to save API key:", err);
      toast(`Error saving API key: ${errorText(err)}`, "error");
    } finally {
      setSaving(null);
    }
  };

  const test = async (id: string, label: string) => {
    const row = rows[id];
    // A blank field tests the stored key: white space alone is no key to send.
    const blank = !row.typed.trim();
    if (blank && !row.configured) return toast("Please enter an API key to validate", "error");
    setTesting(id);
    try {
      const answer = await (blank ? api.validateStoredKey(id, SAVED_KEY) : api.validateTypedKey(id, row.typed));
      const valid = answer?.valid === true;
      const message = String(answer?.message ?? "");
      change(id, { validated: valid, message });
      toast(`${label}: ${message}`, valid ? "success" : "error");
    } catch (err) {
      console.error("Failed to validate API key:", err);
      change(id, { validated: false, message: errorText(err) });
      toast(`Error validating API key: ${errorText(err)}`, "error");
    } finally {
      setTesting(null);
    }
  };

  const remove = async (id: string, label: string) => {
    if (!window.confirm(`Are you sure you want to delete the ${label} API key?`)) return;
    try {
      const answer = await api.deleteApiKey(id);
      if (answer?.success === true) {
        change(id, { configured: false, validated: null, message: null });
        toast(`${label} API key deleted`);
      } else {
        toast(`Failed to delete API key: ${String(answer?.error ?? "unknown error")}`, "error");
      }
    } catch (err) {
      toast(`Error deleting API key: ${errorText(err)}`, "error");
    }
  };

  return (
    <>
      <p className="text-sm text-secondary">Your API keys are encrypted with your master password and stored securely.</p>
      {KEY_PROVIDERS.map(({ id, label, placeholder }) => {
        const row = rows[id];
        return (
          <div key={id} className="flex flex-col gap-1" data-provider={id}>
            <div className="flex items-center gap-2 text-sm">
              <span className="font-medium">{label}</span>
              {row.configured && <span className="rounded bg-accent-success/20 px-1.5 text-xs text-[#00ff88]">✓</span>}
              {row.validated === true && <span className="rounded bg-accent-success/20 px-1.5 text-xs text-[#00ff88]">Valid</span>}
              {row.validated === false && <span className="rounded bg-accent-danger/20 px-1.5 text-xs text-accent-danger">Invalid</span>}
              {row.configured && (
                <button type="button" className="ml-auto text-xs text-accent-danger hover:underline" onClick={() => void remove(id, label)}>
                  Delete
                </button>
              )}
            </div>
            <div className="flex items-center gap-2">
              <div className="relative flex-1">
                <input
                  aria-label={`${label} API key`}
                  type={row.shown ? "text" : "password"}
                  autoComplete="off"
                  className="glass-input w-full pr-9 text-sm"
                  placeholder={placeholder}
                  value={row.typed}
                  onChange={(e) => {
                    console.log(`[API Key] handleKeyChange called for ${id}, value length: ${e.target.value.length}`);
                    change(id, { typed: e.target.value, validated: null, message: null });
                  }}
                />
                <button
                  type="button"
                  className="absolute right-2 top-1/2 -translate-y-1/2 text-sm"
                  title={row.shown ? "Hide" : "Show"}
                  onClick={() => change(id, { shown: !row.shown })}
                >
                  {row.shown ? "👁️" : "🔒"}
                </button>
              </div>
              <Button variant="secondary" size="sm" disabled={(!row.typed && !row.configured) || testing === id} onClick={() => void test(id, label)}>
                {testing === id ? "..." : "Test"}
              </Button>
              <Button size="sm" disabled={!row.typed || saving === id} onClick={() => void save(id, label)}>
                {saving === id ? "..." : "Save"}
              </Button>
            </div>
            {row.message && <p className={row.validated === false ? "text-xs text-accent-danger" : "text-xs text-[#00ff88]"}>{row.message}</p>}
          </div>
        );
      })}
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1 border-t border-glass-border pt-3 text-xs text-tertiary">
        <span>Get API keys:</span>
        {Object.entries(API_KEY_PAGES).map(([name, url]) => (
          <ExternalLink key={name} url={url} toast={toast}>
            {name}
          </ExternalLink>
        ))}
      </div>
    </>
  );
}
