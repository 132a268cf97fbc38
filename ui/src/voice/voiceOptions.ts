// What the voice settings offer: languages (with the speech-recognition locale a recording
// uses), the built-in voices, the downloadable local models, and how figures are written.

export const VOICE_LANGUAGES = [
  { code: "en", label: "English", locale: "en-US" },
  { code: "zh", label: "Chinese", locale: "zh-CN" },
  { code: "ja", label: "Japanese", locale: "ja-JP" },
  { code: "ko", label: "Korean", locale: "ko-KR" },
  { code: "de", label: "German", locale: "de-DE" },
  { code: "fr", label: "French", locale: "fr-FR" },
  { code: "ru", label: "Russian", locale: "ru-RU" },
  { code: "pt", label: "Portuguese", locale: "pt-BR" },
  { code: "es", label: "Spanish", locale: "es-ES" },
  { code: "it", label: "Italian", locale: "it-IT" },
] as const;

export function recognitionLocale(code: string): string {
  return VOICE_LANGUAGES.find((l) => l.code === code)?.locale ?? "en-US";
}

export const PRESET_VOICES = [
  { id: "Vivian", label: "Vivian", description: "Female, warm and natural" },
  { id: "Serena", label: "Serena", description: "Female, calm and professional" },
  { id: "Dylan", label: "Dylan", description: "Male, friendly and conversational" },
  { id: "Eric", label: "Eric", description: "Male, confident and clear" },
  { id: "Ryan", label: "Ryan", description: "Male, energetic and engaging" },
  { id: "Aiden", label: "Aiden", description: "Male, youthful and casual" },
  { id: "Ono_Anna", label: "Ono Anna", description: "Female, Japanese accent" },
  { id: "Sohee", label: "Sohee", description: "Female, Korean accent" },
  { id: "Uncle_Fu", label: "Uncle Fu", description: "Male, Chinese accent" },
] as const;

export const QWEN3_MODELS = [
  { name: "1.7B-CustomVoice", size: "3.5 GB" },
  { name: "1.7B-VoiceDesign", size: "3.5 GB" },
  { name: "1.7B-Base", size: "3.4 GB" },
  { name: "0.6B-CustomVoice", size: "1.3 GB" },
  { name: "0.6B-Base", size: "1.2 GB" },
] as const;

export const MODEL_SIZES = [
  { value: "1.7B", label: "1.7B (Best Quality)" },
  { value: "0.6B", label: "0.6B (Faster)" },
] as const;

export function formatEta(seconds: number): string {
  if (seconds > 60) return `${Math.floor(seconds / 60)}m ${Math.round(seconds % 60)}s left`;
  return `${Math.round(seconds)}s left`;
}

/** The largest sample the app hands over; the backend refuses larger ones too. */
export const MAX_SAMPLE_BYTES = 50 * 1024 * 1024;
