import { useState } from "react";

/**
 * Whether the picture at `src` failed to load, and the error handler that records it. A new
 * address is tried afresh. The failed address is kept rather than a flag that an effect resets on
 * a new address: a fast failure can arrive before effects run, and the reset would undo it and
 * leave a broken picture on screen.
 */
export function useLoadFailure(src: string | null | undefined): [failed: boolean, onError: () => void] {
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  return [!!src && failedSrc === src, () => setFailedSrc(src ?? null)];
}
