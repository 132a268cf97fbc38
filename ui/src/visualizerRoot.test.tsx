import { render, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { rootViewFor } from "./entry";

vi.mock("./shell/native", async () => (await import("./test/fakeShell")).fakeNative);
// A visualizer page that asks for the audio service, as page code under any root may.
vi.mock("./voice/VisualizerWindow", async () => {
  const { useAudio } = await import("./voice/AudioProvider");
  return {
    VisualizerWindow: function AudioAware() {
      const { isPlaying } = useAudio();
      return <p>{`visualizer, playing: ${isPlaying}`}</p>;
    },
  };
});

it("the visualizer window's root view sits inside the audio provider", async () => {
  render(rootViewFor("/visualizer"));
  expect(await screen.findByText("visualizer, playing: false")).toBeTruthy();
});
