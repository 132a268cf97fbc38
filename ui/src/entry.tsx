import { lazy, StrictMode, Suspense } from "react";
import { createRoot, type Root } from "react-dom/client";
import { App } from "./app/App";
import { AudioProvider } from "./voice/AudioProvider";

// The visualizer window's code, loaded only by that window. The window speaks nothing itself (the
// main window's audio service plays), but its page has an audio service of its own like every
// root view, so what it draws may ask for one.
const VisualizerView = lazy(async () => {
  const { VisualizerWindow } = await import("./voice/VisualizerWindow");
  return { default: VisualizerWindow };
});

/** The shell opens the visualizer window at this path; every other path is the main app. */
export const VISUALIZER_PATH = "/visualizer";

export function rootViewFor(pathname: string) {
  return pathname === VISUALIZER_PATH ? (
    <AudioProvider>
      <Suspense fallback={null}>
        <VisualizerView />
      </Suspense>
    </AudioProvider>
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
