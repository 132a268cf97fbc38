/** What to say where the local model server is not found: what is missing and how to get it. */
export const MODEL_SERVER_MISSING =
  "No Ollama model server is running on this computer, and this build does not bring one. Install Ollama from https://ollama.com, then press \"Start Ollama\" or run \"ollama serve\".";

/** The same for a local model the server does not hold yet. */
export const modelMissing = (model: string) => `Get it with "ollama pull ${model}" once Ollama runs.`;
