import type { UnlistenFn } from "./native";

/**
 * Holds a subscription that resolves later, for an effect: returns the effect's clean-up,
 * which ends the subscription whether it has resolved by then or not.
 */
export function holdSubscription(subscribing: Promise<UnlistenFn>, failure: string): () => void {
  let unlisten: UnlistenFn | undefined;
  let ended = false;
  subscribing.then(
    (stop) => (ended ? stop() : (unlisten = stop)),
    (err) => console.error(failure, err),
  );
  return () => {
    ended = true;
    unlisten?.();
  };
}
