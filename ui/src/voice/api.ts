// The voice feature's commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";
import { session } from "../shell/ports";
import type { ArgsOf } from "../shell/commands";

export type VoicePreview = Omit<ArgsOf<"preview_voice">, "userId">;
export type LibraryVoice = Omit<ArgsOf<"add_voice_to_library">, "userId">;

export const voiceApi = defineApi((call) => ({
  // speech and playback
  /** A reply's speech. A locked session still asks, with an empty password, as the chat always has. */
  generateSpeech: (wispId: string, text: string) => call.user("generate_speech", { wispId, text, password: session.get().password ?? "" }),
  playAudio: (filePath: string) => call.plain("play_audio_native", { filePath }),
  stopAudio: () => call.plain("stop_audio_native"),
  // voices and the library
  voiceSettings: (wispId: string) => call.signed("get_voice_settings", { wispId }),
  voiceLibrary: () => call.user("get_voice_library", {}),
  previewVoice: (preview: VoicePreview) => call.user("preview_voice", preview),
  addVoice: (voice: LibraryVoice) => call.user("add_voice_to_library", voice),
  deleteVoice: (voiceId: string) => call.user("delete_voice_from_library", { voiceId }),
  transcribe: (audioPath: string) => call.user("transcribe_audio", { audioPath }),
  saveRecording: (audioData: number[]) => call.user("save_recorded_audio", { audioData }),
  // local voice models
  qwen3Status: () => call.user("check_qwen3_status", {}),
  setQwen3Variant: (modelVariant: string) => call.user("update_qwen3_preferences", { modelVariant }),
  downloadQwen3: (modelName: string) => call.user("download_qwen3_model", { modelName }),
  qwen3Progress: (downloadId: string) => call.user("get_qwen3_download_progress", { downloadId }),
  deleteQwen3: (modelName: string) => call.user("delete_qwen3_model", { modelName }),
  // the speech server under WSL2
  wsl2Status: () => call.user("check_wsl2_tts_status", {}),
  wsl2SetupProgress: () => call.user("get_wsl2_tts_setup_progress", {}),
  setupWsl2: () => call.user("setup_wsl2_tts", {}),
  installWsl2: () => call.plain("install_wsl2"),
  startWsl2Server: () => call.user("start_wsl2_tts_server", {}),
  stopWsl2Server: () => call.user("stop_wsl2_tts_server", {}),
  uninstallWsl2: () => call.user("uninstall_wsl2_tts", {}),
  // the visualizer
  visualizerSettings: (wispId: string) => call.optionallySigned("get_visualizer_settings", { wispId }),
  saveVisualizerSettings: (wispId: string, settings: object) => call.optionallySigned("save_visualizer_settings", { wispId, settings: JSON.stringify(settings) }),
  monitors: () => call.plain("get_available_monitors"),
  openVisualizerWindow: (monitorIndex: number) => call.plain("create_visualizer_window", { monitorIndex }),
  closeVisualizerWindow: () => call.plain("close_visualizer_window"),
}));

export const useVoiceApi = voiceApi.use;
