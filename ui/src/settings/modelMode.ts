export type ModelMode = "manual" | "revolver" | "autonomous";

/**
 * The one rule for a wisp's mode, used by the panel and the badge alike: autonomous wins when
 * the backend reports both flags.
 */
export function modelModeOf(autonomous: boolean, revolver: boolean): ModelMode {
  if (autonomous) return "autonomous";
  if (revolver) return "revolver";
  return "manual";
}

export const MODEL_MODE_EVENT = "model-mode-changed";
export const WISP_SETTINGS_EVENT = "wisp-settings-changed";

export interface ModelModeChange {
  wispId: string;
  modelLocked: boolean;
  revolverMode: boolean;
  autonomousMode: boolean;
  modelMode: ModelMode;
}

export const PROVIDER_DISPLAY_NAMES: Record<string, string> = {
  venice: "Venice AI",
  google: "Google (Gemini)",
  openai: "OpenAI",
  anthropic: "Anthropic",
  openrouter: "OpenRouter",
  deepseek: "DeepSeek",
  xai: "xAI (Grok)",
  perplexity: "Perplexity",
  ollama: "Ollama (Local)",
  nanogpt: "NanoGPT",
};

/** Stored key names that are no model providers. */
export const NON_MODEL_KEY_NAMES = ["pinata_jwt", "pinata", "huggingface_token"];

export const poolEntry = (provider: string, model: string) => `${provider}:${model}`;

/** Providers shown in the pools: configured ones with models, then the local server's when it has any. */
export function visibleProviders(configured: string[], models: Record<string, unknown[]>): string[] {
  const out = configured.filter((p) => (models[p]?.length ?? 0) > 0);
  if ((models.ollama?.length ?? 0) > 0 && !out.includes("ollama")) out.push("ollama");
  return out;
}

/**
 * The ticked entries for a stored pool: everything visible when the pool is empty; otherwise each
 * visible model whose entry or bare value the pool holds, in provider then catalogue order.
 */
export function selectionFromPool(pool: string[], providers: string[], models: Record<string, { value: string }[]>): string[] {
  const out: string[] = [];
  for (const provider of providers)
    for (const m of models[provider] ?? []) {
      const entry = poolEntry(provider, m.value);
      if (pool.length === 0 || pool.includes(entry) || pool.includes(m.value)) out.push(entry);
    }
  return out;
}
