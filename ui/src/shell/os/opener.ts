// Links handed to the desktop's default handlers.
import { invokeBuiltin } from "../native";

/** Opens a mailto:, tel:, http: or https: address with the desktop's default handler. */
export async function openUrl(url: string): Promise<void> {
  await invokeBuiltin("plugin:opener|open_url", { url });
}

/** Opens a web or mail link with the desktop's default handler (the shell plugin's rule). */
export async function shellOpen(target: string): Promise<void> {
  await invokeBuiltin("plugin:shell|open", { path: target });
}
