// The application itself: its version, and a restart.
import { invokeBuiltin } from "../native";

/** The application's version, "0.9.5". */
export function appVersion(): Promise<string> {
  return invokeBuiltin<string>("plugin:app|version");
}

/** Ends the app and starts it again; resolves just before the window goes away. */
export async function restart(): Promise<void> {
  await invokeBuiltin("plugin:process|restart");
}
