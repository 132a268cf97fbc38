import { useEffect, useState } from "react";
import { wispsApi } from "../api";

/**
 * Beside the Kokoro voices' hint (which calls them local and free): whether the Kokoro voice model
 * is on this computer, and where that shows. Nothing while it is, or for another provider.
 */
export function LocalVoiceNote({ provider }: { provider: string }) {
  const [missing, setMissing] = useState(false);
  useEffect(() => {
    setMissing(false);
    if (provider !== "kokoro") return;
    let live = true;
    wispsApi.now
      .localTtsModels()
      .then((s) => live && setMissing((s as { kokoro_installed?: unknown } | null)?.kokoro_installed !== true))
      .catch(() => live && setMissing(true));
    return () => void (live = false);
  }, [provider]);
  return missing ? (
    <p role="note" className="-mt-2 text-xs text-accent-warning">
      The Kokoro voice model is not installed on this computer (Settings → Local Models lists it as missing), so a Kokoro voice cannot speak until
      it is.
    </p>
  ) : null;
}
