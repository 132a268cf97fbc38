// The voices a wisp card offers, per provider, and how voice values read on the card and in
// the list row. Custom voices come from the user's voice library.
import { voiceDisplayName, voiceEngineName } from "../../shared/voiceDisplayName";
import type { Choice } from "./modelTables";

export interface LibraryVoice {
  name: string;
  voice_type: string;
}
export type VoiceLibrary = Record<string, LibraryVoice>;

export interface VoiceProvider {
  key: string;
  name: string;
  defaultVoice: string;
}

const BUILT_IN_PROVIDERS: VoiceProvider[] = [
  { key: "kokoro", name: "Kokoro (local)", defaultVoice: "kokoro:af_heart" },
  { key: "qwen3", name: "Qwen3 (local)", defaultVoice: "qwen3:Vivian" },
  { key: "google", name: "Google Cloud (API)", defaultVoice: "google:en-US-Neural2-A" },
  { key: "gemini", name: "Google Gemini (API)", defaultVoice: "gemini:puck" },
  { key: "openai", name: "OpenAI (API)", defaultVoice: "openai:alloy" },
  { key: "elevenlabs", name: "ElevenLabs (API)", defaultVoice: "elevenlabs:default" },
];

/** The voice providers in order; "custom" leads while the library holds a voice. */
export function voiceProviders(library: VoiceLibrary): VoiceProvider[] {
  const first = Object.keys(library)[0];
  return first === undefined ? BUILT_IN_PROVIDERS : [{ key: "custom", name: "Custom Voices (local)", defaultVoice: `custom:${first}` }, ...BUILT_IN_PROVIDERS];
}

export const GEMINI_VOICES = [
  "Achernar", "Achird", "Algenib", "Algieba", "Alnilam", "Aoede", "Autonoe", "Callirrhoe", "Charon", "Despina", "Enceladus", "Erinome",
  "Fenrir", "Gacrux", "Iapetus", "Kore", "Laomedeia", "Leda", "Orus", "Puck", "Pulcherrima", "Rasalgethi", "Sadachbia", "Sadaltager",
  "Schedar", "Sulafat", "Umbriel", "Vindemiatrix", "Zephyr", "Zubenelgenubi",
];
const letters = (from: string, to: string) =>
  Array.from({ length: to.charCodeAt(0) - from.charCodeAt(0) + 1 }, (_, i) => String.fromCharCode(from.charCodeAt(0) + i));
export const GOOGLE_VOICES = [
  ..."ACDEFGHIJ".split("").map((l) => `Neural2-${l}`),
  ...letters("A", "J").map((l) => `Wavenet-${l}`),
  "Studio-O", "Studio-Q", "Chirp-HD-D", "Chirp-HD-F",
  ...letters("A", "J").map((l) => `Standard-${l}`),
];
export const QWEN3_VOICES = ["Vivian", "Serena", "Dylan", "Eric", "Ryan", "Aiden", "Ono_Anna", "Sohee", "Uncle_Fu"];
export const KOKORO_VOICES: [string, string][] = [
  ["af_heart", "Heart"], ["af_bella", "Bella"], ["af_nova", "Nova"], ["af_sarah", "Sarah"], ["am_adam", "Adam"], ["am_michael", "Michael"],
  ["bf_emma", "Emma (UK)"], ["bf_lily", "Lily (UK)"], ["bm_george", "George (UK)"], ["bm_daniel", "Daniel (UK)"], ["jf_alpha", "Alpha (JP)"],
  ["jm_kumo", "Kumo (JP)"], ["zf_xiaoxiao", "Xiaoxiao (ZH)"], ["zm_yunxi", "Yunxi (ZH)"], ["ef_dora", "Dora (ES)"], ["ff_siwis", "Siwis (FR)"],
];
const CARD_OPENAI_VOICES = ["Alloy", "Ash", "Coral", "Echo", "Fable", "Nova", "Onyx", "Sage", "Shimmer"];

const MALE = new Set([
  "achernar", "algenib", "alnilam", "charon", "fenrir", "gacrux", "iapetus", "orus", "puck", "rasalgethi", "sadachbia", "sadaltager", "umbriel", "zephyr",
  "ash", "ballad", "cedar", "echo", "fable", "onyx", "verse",
  "standard-a", "standard-b", "standard-d", "standard-i", "standard-j", "wavenet-a", "wavenet-b", "wavenet-d", "wavenet-i", "wavenet-j",
  "neural2-a", "neural2-d", "neural2-i", "neural2-j", "studio-q", "chirp-hd-d",
  "dylan", "eric", "ryan", "aiden", "uncle_fu",
]);
const FEMALE = new Set([
  "achird", "algieba", "aoede", "autonoe", "callirrhoe", "despina", "enceladus", "erinome", "kore", "laomedeia", "leda", "pulcherrima",
  "schedar", "sulafat", "vindemiatrix", "zubenelgenubi",
  "alloy", "coral", "marin", "nova", "sage", "shimmer",
  "standard-c", "standard-e", "standard-f", "standard-g", "standard-h", "wavenet-c", "wavenet-e", "wavenet-f", "wavenet-g", "wavenet-h",
  "neural2-c", "neural2-e", "neural2-f", "neural2-g", "neural2-h", "studio-o", "chirp-hd-f",
  "vivian", "serena", "ono_anna", "sohee",
]);

/** " (male)", " (female)" or nothing, by the voice's name (the kokoro codes by their second letter). */
export function genderMark(value: string): string {
  const colon = value.indexOf(":");
  const name = (colon >= 0 ? value.slice(colon + 1) : value).toLowerCase();
  if (MALE.has(name)) return " (male)";
  if (FEMALE.has(name)) return " (female)";
  if (name.length > 1 && name[1] === "f") return " (female)";
  if (name.length > 1 && name[1] === "m") return " (male)";
  return "";
}

/** The voices of one provider on the card, each labelled with its gender mark. */
export function cardVoices(provider: string, library: VoiceLibrary): Choice[] {
  const marked = (value: string, label: string) => ({ value, label: label + genderMark(value) });
  switch (provider) {
    case "gemini":
      return GEMINI_VOICES.map((n) => marked(`gemini:${n.toLowerCase()}`, n));
    case "openai":
      return CARD_OPENAI_VOICES.map((n) => marked(`openai:${n.toLowerCase()}`, n));
    case "google":
      return GOOGLE_VOICES.map((n) => marked(`google:en-US-${n}`, n));
    case "elevenlabs":
      return [{ value: "elevenlabs:default", label: "Default" }];
    case "qwen3":
      return QWEN3_VOICES.map((n) => marked(`qwen3:${n}`, n.replace(/_/g, " ")));
    case "kokoro":
      return KOKORO_VOICES.map(([code, n]) => marked(`kokoro:${code}`, n));
    case "custom":
      return Object.entries(library).map(([id, v]) => ({ value: `custom:${id}`, label: `${v.name} (${v.voice_type})` }));
    default:
      return [];
  }
}

export const VOICE_NAMES: Record<string, string> = {
  af_heart: "Heart", af_bella: "Bella", af_nova: "Nova", af_sarah: "Sarah", am_adam: "Adam", am_michael: "Michael", bf_emma: "Emma",
  bf_lily: "Lily", bm_george: "George", bm_daniel: "Daniel", jf_alpha: "Alpha", jm_kumo: "Kumo", zf_xiaoxiao: "Xiaoxiao", zm_yunxi: "Yunxi",
  ef_dora: "Dora", ff_siwis: "Siwis", Vivian: "Vivian", Serena: "Serena", Dylan: "Dylan", Eric: "Eric", Ryan: "Ryan", Aiden: "Aiden",
  Ono_Anna: "Ono Anna", Uncle_Fu: "Uncle Fu", Sohee: "Sohee",
};

/** A voice value as the card, the list row and the create wizard show it: its engine and name, a library voice by its name. */
export function cardVoiceLabel(voice: string | null | undefined, library: VoiceLibrary): string {
  const name = voiceDisplayName(voice, library);
  if (!voice || !name) return "None";
  if (voiceProviderOf(voice) === "custom") return `✨ ${name}`;
  const engine = voiceEngineName(voice);
  return engine ? `${engine}: ${name}` : name;
}

/** A voice value as the list row shows it. */
export const listVoiceLabel = (voice: string | null | undefined, library: VoiceLibrary) => cardVoiceLabel(voice, library);

/** The provider of a stored voice value, for the voice editor. */
export const voiceProviderOf = (voice: string) => (voice.includes(":") ? voice.slice(0, voice.indexOf(":")) : "openai");
