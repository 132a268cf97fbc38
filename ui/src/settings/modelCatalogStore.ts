import { create } from "zustand";
import type { AvailableModels } from "../shell/commands";
import { modelDisplayName } from "../shared/modelDisplayName";
import { settingsApi } from "./api";

type ModelInfo = AvailableModels["models"][string][number];

interface ModelCatalog {
  providers: AvailableModels["providers"];
  models: AvailableModels["models"];
  defaults: AvailableModels["defaults"];
  isLoading: boolean;
  error: string | null;
  isLoaded: boolean;
  /** Loads the catalogue unless it is loaded or loading; a caller that comes meanwhile does not wait. */
  fetchModels(): Promise<void>;
  getModelsForProvider(provider: string): ModelInfo[];
  getDefaultModel(provider: string): string;
  formatModelName(model: string): string;
}

/** The page's one copy of the model catalogue, loaded at most once per page life. */
export const useModelCatalogStore = create<ModelCatalog>()((set, get) => ({
  providers: [],
  models: {},
  defaults: {},
  isLoading: false,
  error: null,
  isLoaded: false,
  async fetchModels() {
    if (get().isLoaded || get().isLoading) return;
    set({ isLoading: true, error: null });
    try {
      const answer = await settingsApi.now.availableModels();
      set({ providers: answer.providers, models: answer.models, defaults: answer.defaults, isLoading: false, isLoaded: true });
    } catch (err) {
      console.error("Failed to fetch models:", err);
      set({ isLoading: false, error: String(err) });
    }
  },
  getModelsForProvider: (provider) => get().models[provider] ?? [],
  getDefaultModel: (provider) => get().defaults[provider] ?? "",
  formatModelName(model) {
    const { isLoaded, models } = get();
    if (isLoaded)
      for (const list of Object.values(models)) {
        const found = list.find((m) => m.value === model);
        if (found) return found.label;
      }
    return modelDisplayName(model);
  },
}));
