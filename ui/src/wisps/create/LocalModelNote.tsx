import { useEffect, useState } from "react";
import { MODEL_SERVER_MISSING, modelMissing } from "../../shared/modelServerHelp";
import { wispsApi } from "../api";

const held = (models: string[], model: string) => models.some((m) => m === model || m === `${model}:latest`);

/**
 * Beside a local model's name (the list calls one "bundled"): what is missing for it to answer,
 * the model server or the model, and how to get it. Nothing while both are there.
 */
export function LocalModelNote({ provider, model }: { provider: string; model: string }) {
  const [models, setModels] = useState<string[] | null | undefined>(undefined);
  useEffect(() => {
    if (provider !== "ollama") return;
    let live = true;
    wispsApi.now
      .ollamaStatus()
      .then((s) => live && setModels(s?.running === true && Array.isArray(s.models) ? s.models : null))
      .catch(() => live && setModels(null));
    return () => {
      live = false;
    };
  }, [provider]);
  if (provider !== "ollama" || models === undefined) return null;
  const text = models === null ? MODEL_SERVER_MISSING : model && !held(models, model) ? modelMissing(model) : null;
  return text ? (
    <p role="note" className="-mt-2 text-xs text-accent-warning">
      {text}
    </p>
  ) : null;
}
