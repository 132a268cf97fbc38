import type { ReactNode } from "react";

// Holds the audio state shared by the visualizer and the voice screens once they exist;
// for now it only gives the visualizer window its place in the tree.
export function AudioProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
