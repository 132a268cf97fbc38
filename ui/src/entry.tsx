import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { App } from "./shell/compose/App";
import { AudioProvider } from "./voice/AudioProvider";
import { VisualizerWindow } from "./voice/VisualizerWindow";

/** The shell opens the visualizer window at this path; every other path is the main app. */
export const VISUALIZER_PATH = "/visualizer";

export function rootViewFor(pathname: string) {
  return pathname === VISUALIZER_PATH ? (
    <AudioProvider>
      <VisualizerWindow />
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
