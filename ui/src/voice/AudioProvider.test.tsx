import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { AudioProvider, useAudio } from "./AudioProvider";
import { forgetLastSpoken, useAudioStore, useSpeechProblem } from "./audioStore";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

let service: ReturnType<typeof useAudio>;
function Speaker() {
  service = useAudio();
  return <span>{`chunk ${service.currentChunk} of ${service.totalChunks}`}</span>;
}

async function mount() {
  const view = render(
    <AudioProvider>
      <Speaker />
    </AudioProvider>,
  );
  await waitFor(() => expect(shell.listening("audio-playback-ended")).toBe(1));
  return view;
}

let nextId = 0;
beforeEach(() => {
  fakeSession();
  shell.reset();
  forgetLastSpoken();
  useSpeechProblem.setState({ problem: null, told: false });
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  shell.answer("play_audio_native", () => ({ duration: 1, player: "fake", playback_id: ++nextId }));
  shell.answer("generate_speech", { success: true, audio_path: "/a/r_chunk_1.wav", total_chunks: 1 });
});

describe("speaking a reply", () => {
  it("does not speak the same text twice in a row, nor ask for its speech again", async () => {
    await mount();
    await act(() => service.playTTS("w", "Hello there."));
    await expect(service.playTTS("w", "Hello there.")).rejects.toBe("TTS skipped: duplicate text");
    await expect(service.playPrefetchedTTS("/a/p.wav", "Hello there.")).rejects.toBe("TTS skipped: duplicate text");
    expect(shell.calls("generate_speech")).toHaveLength(1);
    await act(() => service.playTTS("w", "Something new."));
    expect(shell.calls("generate_speech")).toHaveLength(2);
  });

  it("a failed generation is thrown with its reason and may be tried again", async () => {
    shell.answer("generate_speech", { success: false, error: "speech is off" });
    await mount();
    await expect(service.playTTS("w", "Hi.")).rejects.toBe("TTS generation failed: speech is off");
    shell.answer("generate_speech", { success: true, audio_path: "/a/r_chunk_1.wav", total_chunks: 1 });
    await act(() => service.playTTS("w", "Hi."));
    expect(shell.calls("play_audio_native")).toEqual([{ filePath: "/a/r_chunk_1.wav" }]);
  });

  it.each([
    ["unlocked", "pw", "pw"],
    ["locked", null, ""],
  ])("asks for the speech with the signed-in user's credentials as they are when it speaks (%s)", async (_, password, sent) => {
    await mount();
    fakeSession({ userId: "bob", password });
    await act(() => service.playTTS("w", "Hi."));
    expect(shell.calls("generate_speech")).toEqual([{ userId: "bob", wispId: "w", text: "Hi.", password: sent }]);
  });

  it("plays a reply's chunks in order, each when the one before has ended", async () => {
    shell.answer("generate_speech", { success: true, audio_path: "/a/r_chunk_1.wav", total_chunks: 3 });
    await mount();
    await act(() => service.playTTS("w", "One. Two. Three."));
    screen.getByText("chunk 1 of 3");
    for (const k of [2, 3]) {
      const id = nextId;
      act(() => shell.fire("audio-playback-ended", { success: true, error: null, playback_id: id }));
      await screen.findByText(`chunk ${k} of 3`);
    }
    expect(shell.calls("play_audio_native").map((c) => c.filePath)).toEqual(["/a/r_chunk_1.wav", "/a/r_chunk_2.wav", "/a/r_chunk_3.wav"]);
    expect(useAudioStore.getState().isLastChunk).toBe(true);
  });

  it("stops listening when it goes", async () => {
    const view = await mount();
    view.unmount();
    await waitFor(() => expect(shell.listening("audio-playback-ended")).toBe(0));
  });

  it("is for screens inside its provider only", () => {
    expect(() => render(<Speaker />)).toThrow("useAudio must be used within AudioProvider");
  });
});

describe("a machine without an audio player", () => {
  it("is told once what to install", async () => {
    shell.answer("play_audio_native", () => ({ duration: 1, player: "", playback_id: ++nextId }));
    await mount();
    await act(() => service.playTTS("w", "First."));
    act(() => shell.fire("audio-playback-ended", { success: false, error: "No audio player found: install pipewire", playback_id: nextId }));
    const notice = await screen.findByTestId("speech-problem");
    expect(notice.textContent).toContain("pulseaudio-utils (paplay)");
    fireEvent.click(screen.getByText("Dismiss"));
    expect(screen.queryByTestId("speech-problem")).toBeNull();
    await act(() => service.playTTS("w", "Second."));
    act(() => shell.fire("audio-playback-ended", { success: false, error: "No audio player found: install pipewire", playback_id: nextId }));
    expect(screen.queryByTestId("speech-problem")).toBeNull();
  });

  it("is not told when a player exists but a file fails", async () => {
    await mount();
    await act(() => service.playTTS("w", "First."));
    act(() => shell.fire("audio-playback-ended", { success: false, error: "player exited with status 1", playback_id: nextId }));
    expect(screen.queryByTestId("speech-problem")).toBeNull();
  });
});
