// The voice commands' answers as the page reads them. The backend's answers are not trusted:
// every field the page reads is optional and checked where it is used.

/** One custom voice of the user's library. */
export interface VoiceEntry {
  name: string;
  voice_type: string;
  language: string;
  design_prompt?: string | null;
  clone_audio_path?: string | null;
  clone_audio_text?: string | null;
}
export type VoiceLibrary = Record<string, VoiceEntry>;

/** An outcome: `success` false is a refusal with its `error`. */
export interface VoiceOutcome {
  success?: boolean;
  error?: string | null;
  [key: string]: unknown;
}

export interface MonitorInfo {
  id: number;
  name: string;
  width: number;
  height: number;
  x: number;
  y: number;
  is_primary: boolean;
}

export interface VisualizerSettings {
  enabled: boolean;
  waveform_style: number;
  color_theme: string;
  gradient_style: string;
  sensitivity: number;
  animation_smoothness: string;
  audio_offset_ms: number;
  frequency_range: number;
  output_monitor: number;
}

export interface GenericSuccess {
  success: boolean;
  message: string | null;
  error: string | null;
}
