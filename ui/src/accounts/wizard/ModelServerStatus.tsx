import { useEffect, useRef, useState } from "react";
import { Button } from "../../shared/Button";
import { errorText } from "../../shared/errorText";
import { MODEL_SERVER_MISSING } from "../../shared/modelServerHelp";
import { accountsApi } from "../api";

type ServerState = { state: "checking" } | { state: "running"; models: string[] } | { state: "not-running" } | { state: "error"; why?: string };

const BADGES = { checking: "Checking...", running: "Running", "not-running": "Not Running", error: "Error" } as const;
/** How long a freshly started model server is given before it is asked again. */
export const RECHECK_MS = 3000;

/** The local model server: whether it runs and with which models, and a way to start it. */
export function ModelServerStatus() {
  const [server, setServer] = useState<ServerState>({ state: "checking" });
  const live = useRef(true);

  const check = async () => {
    setServer({ state: "checking" });
    try {
      const status = await accountsApi.now.ollamaStatus();
      if (!live.current) return;
      setServer(status?.running === true ? { state: "running", models: Array.isArray(status.models) ? status.models : [] } : { state: "not-running" });
    } catch {
      if (live.current) setServer({ state: "error" });
    }
  };

  useEffect(() => {
    live.current = true;
    void check();
    return () => {
      live.current = false;
    };
  }, []);

  const start = async () => {
    setServer({ state: "checking" });
    try {
      await accountsApi.now.startOllama();
    } catch (err) {
      if (live.current) setServer({ state: "error", why: errorText(err) });
      return;
    }
    setTimeout(() => live.current && void check(), RECHECK_MS);
  };

  return (
    <div className="flex flex-col gap-2 rounded-lg border border-glass-border bg-tertiary/60 p-4">
      <div className="flex items-center justify-between">
        <span className="font-semibold text-primary">Ollama (Local)</span>
        <span aria-label="Model server status" className="rounded-full bg-quaternary px-2 py-0.5 text-xs text-secondary">
          {BADGES[server.state]}
        </span>
      </div>
      <p className="text-xs text-secondary">
        {server.state === "running"
          ? `Models available: ${server.models.length > 0 ? server.models.join(", ") : "None (will download on first use)"}`
          : "Run AI models locally without API keys. Included with Wisps."}
      </p>
      {(server.state === "not-running" || server.state === "error") && (
        <p role="note" className="text-xs text-accent-warning">
          {server.state === "error" && server.why ? `${server.why}. ` : ""}
          {MODEL_SERVER_MISSING}
        </p>
      )}
      {server.state !== "running" && server.state !== "checking" && (
        <Button size="sm" variant="secondary" onClick={() => void start()}>
          Start Ollama
        </Button>
      )}
    </div>
  );
}
