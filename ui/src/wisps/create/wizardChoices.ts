// What the create-and-mint wizard offers: its built-in providers and models (used until the
// model catalogue has loaded), its voice providers, voice lists, names and hints.
import { FALLBACK_CATALOGUE, type Choice } from "../choices/modelTables";
import { voiceDisplayName } from "../../shared/voiceDisplayName";
import { GEMINI_VOICES, KOKORO_VOICES, QWEN3_VOICES, VOICE_NAMES, genderMark, type VoiceLibrary } from "../choices/voiceTables";

export const WIZARD_PROVIDERS: Choice[] = [
  { value: "ollama", label: "Ollama (Local)" },
  { value: "openai", label: "OpenAI" },
  { value: "anthropic", label: "Anthropic" },
  { value: "google", label: "Google" },
  { value: "perplexity", label: "Perplexity" },
  { value: "deepseek", label: "DeepSeek" },
  { value: "venice", label: "Venice (Private)" },
  { value: "nanogpt", label: "NanoGPT (Pay-per-prompt)" },
];

// The wizard's defaults differ from the card's for two providers, and its local list opens with
// the bundled model.
const WIZARD_DEFAULTS: Record<string, string> = {
  ollama: "deepseek-r1:8b", openai: "gpt-5.4", anthropic: "claude-sonnet-4-6-20260217", google: "gemini-3.1-pro-preview",
  perplexity: "sonar-pro", deepseek: "deepseek-chat", venice: "openai-gpt-54", nanogpt: "nanogpt/gpt-4o-mini",
};

export function builtInModels(provider: string): Choice[] {
  const p = FALLBACK_CATALOGUE.find((x) => x.key === provider);
  if (!p) return [];
  if (provider !== "ollama") return p.models;
  const bundled = { value: "deepseek-r1:8b", label: "DeepSeek R1 8B (bundled)" };
  return [bundled, ...p.models.filter((x) => x.value !== bundled.value)];
}

export const builtInDefault = (provider: string) => WIZARD_DEFAULTS[provider] ?? "";

export const WIZARD_VOICE_DEFAULTS: Record<string, string> = {
  kokoro: "kokoro:af_heart", qwen3: "qwen3:Vivian", google: "google:en-US-Neural2-A", gemini: "gemini:puck",
  openai: "openai:alloy", elevenlabs: "elevenlabs:default",
};

/** The voice providers the wizard offers; "custom" only while the library holds a voice. */
export function wizardVoiceProviders(library: VoiceLibrary): Choice[] {
  return [
    { value: "kokoro", label: "Kokoro (local)" },
    { value: "qwen3", label: "Qwen3 (local)" },
    ...(Object.keys(library).length > 0 ? [{ value: "custom", label: "Custom Voices (local)" }] : []),
    { value: "google", label: "Google Cloud" },
    { value: "gemini", label: "Google Gemini" },
    { value: "openai", label: "OpenAI" },
    { value: "elevenlabs", label: "ElevenLabs" },
  ];
}

/** The voice a provider starts with; null for "custom" while the library is empty (nothing changes). */
export function wizardVoiceDefault(provider: string, library: VoiceLibrary): string | null {
  if (provider === "custom") {
    const first = Object.keys(library)[0];
    return first === undefined ? null : `custom:${first}`;
  }
  return WIZARD_VOICE_DEFAULTS[provider] ?? null;
}

export interface VoiceGroup {
  title?: string;
  voices: Choice[];
}

const WIZARD_OPENAI = ["alloy", "ash", "ballad", "cedar", "coral", "echo", "fable", "marin", "nova", "onyx", "sage", "shimmer", "verse"];
const KOKORO_GROUPS: [string, string[]][] = [
  ["American English", ["af_heart", "af_bella", "af_nova", "af_sarah", "am_adam", "am_michael"]],
  ["British English", ["bf_emma", "bf_lily", "bm_george", "bm_daniel"]],
  ["Japanese", ["jf_alpha", "jm_kumo"]],
  ["Mandarin Chinese", ["zf_xiaoxiao", "zm_yunxi"]],
  ["Spanish / French", ["ef_dora", "ff_siwis"]],
];
const GOOGLE_GROUPS: [string, string, string[]][] = [
  ["Neural2 (High Quality - $16/1M chars)", "Neural2", "ACDEFGHIJ".split("")],
  ["WaveNet (High Quality - $16/1M chars)", "Wavenet", "ABCDEFGHIJ".split("")],
  ["Studio (Premium - $160/1M chars)", "Studio", ["O", "Q"]],
  ["Chirp-HD (High Quality - $16/1M chars)", "Chirp-HD", ["D", "F"]],
  ["Standard (Budget - $4/1M chars)", "Standard", "ABCDEFGHIJ".split("")],
];
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const labelled = (value: string, label: string, mark = genderMark(value)): Choice => ({ value, label: label + mark });

/** The wizard's drop-down of voices for a provider, in groups where it has them. */
export function wizardVoiceGroups(provider: string, library: VoiceLibrary): VoiceGroup[] {
  switch (provider) {
    case "kokoro": {
      const names = new Map(KOKORO_VOICES);
      return KOKORO_GROUPS.map(([title, codes]) => ({
        title,
        voices: codes.map((c) => labelled(`kokoro:${c}`, c === "ef_dora" || c === "ff_siwis" ? (names.get(c) ?? c) : VOICE_NAMES[c])),
      }));
    }
    case "qwen3":
      return [{ voices: QWEN3_VOICES.map((n) => labelled(`qwen3:${n}`, VOICE_NAMES[n] ?? n)) }];
    case "gemini":
      return [{ voices: GEMINI_VOICES.map((n) => labelled(`gemini:${n.toLowerCase()}`, n)) }];
    case "openai":
      return [{ voices: WIZARD_OPENAI.map((n) => labelled(`openai:${n}`, capital(n))) }];
    case "google":
      // The gender lists know the voices by family and letter, without the language.
      return GOOGLE_GROUPS.map(([title, family, ls]) => ({
        title,
        voices: ls.map((l) => labelled(`google:en-US-${family}-${l}`, `${family}-${l}`, genderMark(`google:${family}-${l}`))),
      }));
    case "elevenlabs":
      return [{ voices: [labelled("elevenlabs:default", "Default")] }];
    case "custom":
      return [{ voices: Object.entries(library).map(([id, v]) => labelled(`custom:${id}`, `${v.name} (${v.voice_type})`)) }];
    default:
      return [];
  }
}

/** The name the voice button shows for a value. */
export function wizardVoiceName(value: string, library: VoiceLibrary): string {
  return voiceDisplayName(value, library) || "Select voice";
}

export const VOICE_HINTS: Record<string, string> = {
  custom: "Your custom voices created with voice cloning or voice design. Runs locally on GPU.",
  kokoro: "Kokoro runs locally (CPU/GPU) - FREE and fast! 82M params, no WSL2 setup required.",
  qwen3: "Qwen3-TTS runs locally on your GPU - FREE with voice cloning! Requires WSL2 setup.",
  google: "Google Cloud TTS requires service account credentials. 1M free chars/month for Neural2/WaveNet!",
  gemini: "Gemini voices use your Google API key - FREE during preview!",
  openai: "OpenAI voices use your OpenAI API key.",
  elevenlabs: "ElevenLabs uses your ElevenLabs API key.",
};

export const COMPRESSED_KEY = /^0[23][0-9a-fA-F]{64}$/;
