// How every screen names a wisp's voice. Stored voice values are engine-prefixed codes
// ("kokoro:af_nova", "qwen3:Ono_Anna", "custom:voice_dc11e6301e79", or an older bare "af_heart");
// people see the voice's name, and a voice of their own library by the name they gave it.

/** The user's voice library as far as naming goes: voice id to entry. */
export type VoiceNames = Record<string, { name: string }>;

const ENGINES: Record<string, string> = {
  kokoro: "Kokoro",
  qwen3: "Qwen3",
  google: "Google",
  gemini: "Gemini",
  openai: "OpenAI",
  elevenlabs: "ElevenLabs",
  espeak: "eSpeak",
};

// The local engine's codes: accent and gender letters, then the name ("bf_emma").
const KOKORO_CODE = /^[a-z][fm]_([a-z]+)$/;
const LIBRARY_ID = /^voice_[0-9a-f]+$/;
const CUSTOM = "custom";

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

function parts(voice: string): [engine: string, code: string] {
  const colon = voice.indexOf(":");
  if (colon < 0) return ["", voice];
  const rest = voice.slice(colon + 1);
  // Only the first part after the engine names the voice ("gemini:puck:extra" is Puck).
  const next = rest.indexOf(":");
  return [voice.slice(0, colon).toLowerCase(), next < 0 ? rest : rest.slice(0, next)];
}

/**
 * The voice's own name: a library voice's given name ("Custom voice" while the library does not
 * know it), a built-in voice's name ("Nova", "Ono Anna"); "" when no voice is set. Never a raw id.
 */
export function voiceDisplayName(voice: unknown, library: VoiceNames = {}): string {
  if (typeof voice !== "string" || !voice.trim()) return "";
  const [engine, code] = parts(voice.trim());
  if (engine === CUSTOM || (!engine && LIBRARY_ID.test(code))) {
    return Object.hasOwn(library, code) && library[code].name ? library[code].name : "Custom voice";
  }
  const kokoro = KOKORO_CODE.exec(code);
  if (kokoro && (engine === "kokoro" || !engine)) return capital(kokoro[1]);
  if (engine === "google") return code;
  return capital(code.replace(/_/g, " "));
}

/**
 * The engine that speaks the voice, as people name it ("Kokoro", "OpenAI"); "" when the value
 * names none, and for a library voice, which its own name says enough about.
 */
export function voiceEngineName(voice: unknown): string {
  if (typeof voice !== "string") return "";
  const [engine, code] = parts(voice.trim());
  if (engine === CUSTOM) return "";
  if (!engine) return KOKORO_CODE.test(code) ? ENGINES.kokoro : "";
  return ENGINES[engine] ?? capital(engine);
}
