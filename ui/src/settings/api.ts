// The settings' commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";
import type { BlockPreferenceArgs } from "../shell/commands";

export const settingsApi = defineApi((call) => ({
  // API keys
  configuredApiKeys: () => call.signed("get_configured_api_keys", {}),
  saveApiKey: (provider: string, apiKey: string) => call.signed("save_api_key", { provider, apiKey }),
  /** Checks a typed key; it is not stored. */
  validateTypedKey: (provider: string, apiKey: string) => call.user("validate_api_key", { provider, apiKey }),
  /** Checks the stored key, which the backend opens with the master password; `marker` stands for it. */
  validateStoredKey: (provider: string, marker: string) => call.signed("validate_api_key", { provider, apiKey: marker }),
  deleteApiKey: (provider: string) => call.signed("delete_api_key", { provider }),
  // a wisp's model policy
  modelPreferences: (wispId: string) => call.signed("get_model_preferences", { wispId }),
  setModelLock: (wispId: string, locked: boolean, modelName: string | null) => call.signed("set_model_lock", { wispId, locked, modelName }),
  setRevolverMode: (wispId: string, enabled: boolean) => call.signed("set_revolver_mode", { wispId, enabled }),
  setAutonomousMode: (wispId: string, enabled: boolean) => call.signed("set_autonomous_mode", { wispId, enabled }),
  setRevolverPool: (wispId: string, pool: string[]) => call.signed("set_revolver_mode_pool", { wispId, pool }),
  setAutonomousPool: (wispId: string, pool: string[]) => call.signed("set_autonomous_mode_pool", { wispId, pool }),
  availableModels: () => call.plain("get_available_models"),
  // account-wide documents
  blockPreferences: () => call.user("get_block_preferences", {}),
  updateBlockPreferences: (change: Partial<BlockPreferenceArgs>) => call.user("update_block_preferences", change),
  memoryConfig: () => call.user("get_memory_config", {}),
  updateMemoryConfig: (changes: object) => call.user("update_memory_config", { configJson: JSON.stringify(changes) }),
  decisionConfig: () => call.user("get_decision_config", {}),
  updateDecisionConfig: (changes: object) => call.user("update_decision_config", { configJson: JSON.stringify(changes) }),
  googleTtsPath: () => call.user("get_google_tts_path", {}),
  setGoogleTtsPath: (path: string) => call.user("set_google_tts_path", { path }),
  changeMasterPassword: (oldPassword: string, newPassword: string) => call.user("change_master_password", { oldPassword, newPassword }),
  // local models and the GPU
  ollamaStatus: () => call.plain("check_ollama_status"),
  pullOllamaModel: (modelName: string) => call.plain("pull_ollama_model", { modelName }),
  localTtsModels: () => call.user("check_local_tts_models", {}),
  updateLocalTtsModels: () => call.user("update_local_tts_models", {}),
  gpuStatus: () => call.user("check_gpu_acceleration", {}),
  installGpu: () => call.user("install_gpu_acceleration", {}),
  gpuInstallProgress: (installId: string) => call.user("get_gpu_install_progress", { installId }),
  uninstallGpu: () => call.user("uninstall_gpu_acceleration", {}),
  openExternalUrl: (url: string) => call.plain("open_external_url", { url }),
}));

export const useSettingsApi = settingsApi.use;
