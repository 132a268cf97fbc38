import { lazy, StrictMode, Suspense } from "react";
import { createRoot, type Root } from "react-dom/client";
import { App } from "./app/App";

// The visualizer window's code, loaded only by that window.
// It speaks nothing itself: the main window's audio service plays, so this window does not
// listen for the playback events that reach every window.
const VisualizerView = lazy(async () => {
  const { VisualizerWindow } = await import("./voice/VisualizerWindow");
  return { default: VisualizerWindow };
});

/** The shell opens the visualizer window at this path; every other path is the main app. */
export const VISUALIZER_PATH = "/visualizer";

export function rootViewFor(pathname: string) {
  return pathname === VISUALIZER_PATH ? (
    <Suspense fallback={null}>
      <VisualizerView />
    </Suspense>
  ) : (
    <App />
  );
}

/** Mounts the root view for `pathname` into `container`. */
export function mountEntry(container: Element, pathname: string): Root {
  const root = createRoot(container);
  root.render(<StrictMode>{rootViewFor(pathname)}</StrictMode>);
  return root;
}
