import { accountsApi } from "../api";

/** The order in which a new account's keys are saved, and the provider name each is saved under. */
export const API_KEY_PROVIDERS: ReadonlyArray<readonly [key: string, provider: string]> = [
  ["openai", "openai"],
  ["anthropic", "anthropic"],
  ["google", "google"],
  ["deepseek", "deepseek"],
  ["perplexity", "perplexity"],
  ["venice", "venice"],
  ["nanogpt", "nanogpt"],
  ["pinata", "pinata_jwt"],
];

/**
 * Saves each non-blank key of a new account, trimmed, one after the other. A failed save is
 * logged and the next key is still tried: the account exists already, and a key can be
 * entered again in the settings.
 */
export async function saveNewAccountKeys(userId: string, password: string, apiKeys: Record<string, string | undefined>) {
  for (const [key, provider] of API_KEY_PROVIDERS) {
    const apiKey = apiKeys[key]?.trim();
    if (!apiKey) continue;
    try {
      await accountsApi.now.saveApiKey({ userId, password }, provider, apiKey);
    } catch (err) {
      console.error(`Failed to save ${key} API key:`, err);
    }
  }
}
