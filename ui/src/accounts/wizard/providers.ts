/** The cloud AI providers whose keys the wizard offers, in the order of the form. */
export const KEY_PROVIDERS = [
  { key: "openai", name: "OpenAI", note: "(GPT-4, DALL-E)", placeholder: "sk-..." },
  { key: "anthropic", name: "Anthropic", note: "(Claude)", placeholder: "sk-ant-..." },
  { key: "google", name: "Google AI", note: "(Gemini)", placeholder: "AIza..." },
  { key: "deepseek", name: "DeepSeek", note: "(R1, V3)", placeholder: "sk-..." },
  { key: "perplexity", name: "Perplexity", note: "(Sonar)", placeholder: "pplx-..." },
  { key: "venice", name: "Venice", note: "(Private AI)", placeholder: "venice-..." },
  { key: "nanogpt", name: "NanoGPT", note: "(Pay-per-prompt)", placeholder: "nano-..." },
] as const;
