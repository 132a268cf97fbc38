// How a conversation names a wisp's voice: the engine prefix goes, the local engine's voice codes
// read as names, anything else is shown with a capital first letter.

const KOKORO_VOICES = new Set(
  "af_heart af_sarah af_nicole af_sky af_bella af_alloy af_aoede af_jessica af_kore af_nova af_river af_stella am_adam am_echo am_eric am_fenrir am_liam am_michael am_onyx am_puck am_santa bf_emma bf_isabella bf_alice bf_lily bm_george bm_lewis bm_daniel bm_fable".split(" "),
);

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export function voiceName(voice: string | null | undefined): string {
  if (!voice) return "Not set";
  const name = voice.includes(":") ? voice.split(":")[1] : voice;
  if (KOKORO_VOICES.has(name)) return capital(name.slice(name.indexOf("_") + 1));
  return capital(name);
}
