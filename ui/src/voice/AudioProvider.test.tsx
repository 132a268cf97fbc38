import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { AudioProvider, useAudio } from "./AudioProvider";
import { FAILURES_BEFORE_TELLING, forgetLastSpoken, useAudioStore, useSpeechProblem } from "./audioStore";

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
  useSpeechProblem.getState().retry();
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

const played = () => shell.calls("play_audio_native").map((c) => c.filePath);
const endCurrent = (success = true, error: string | null = null) =>
  act(() => shell.fire("audio-playback-ended", { success, error, playback_id: nextId }));

describe("a streamed reply", () => {
  const ready = (chunk_index: number, extra: Record<string, unknown> = {}) =>
    act(() => shell.fire("tts-audio-ready", { audio_path: `/a/s_chunk_${chunk_index}.wav`, chunk_index, is_final: false, error: null, sentence_text: `Sentence ${chunk_index}.`, ...extra }));

  it("plays its chunks in index order whatever order they arrive in, skips one that failed, and ends idle", async () => {
    await mount();
    act(() => service.startStreamingPlayback());
    await ready(2);
    expect(played()).toEqual([]);
    await ready(1);
    await waitFor(() => expect(played()).toEqual(["/a/s_chunk_1.wav"]));
    expect(useAudioStore.getState().currentSentence).toBe("Sentence 1.");
    await ready(3, { audio_path: null, error: "Speech failed: engine down" });
    await ready(4, { is_final: true });
    await endCurrent();
    await waitFor(() => expect(played()).toEqual(["/a/s_chunk_1.wav", "/a/s_chunk_2.wav"]));
    await endCurrent();
    await waitFor(() => expect(played()).toEqual(["/a/s_chunk_1.wav", "/a/s_chunk_2.wav", "/a/s_chunk_4.wav"]));
    expect(useAudioStore.getState().isPlaying).toBe(true);
    await endCurrent();
    await waitFor(() => expect(useAudioStore.getState().isPlaying).toBe(false));
    // Idle again: a chunk of a reply that was not asked to stream is not played.
    await ready(1);
    expect(played()).toHaveLength(3);
  });
});

describe("the safety timer", () => {
  afterEach(() => vi.useRealTimers());

  it("ends a file whose end never came 10 s after its estimated length", async () => {
    shell.answer("play_audio_native", () => ({ duration: 5, player: "fake", playback_id: ++nextId }));
    await mount();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(() => service.playTTS("w", "A lost ending."));
    const clock = useAudioStore.getState().audioElement!;
    act(() => vi.advanceTimersByTime(14_999));
    expect(useAudioStore.getState().isPlaying).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(useAudioStore.getState().isPlaying).toBe(false);
    expect(clock.ended).toBe(true);
    expect(console.warn).toHaveBeenCalledWith("[AudioContext] Safety timeout: audio-playback-ended not received after 15s, recovering");
  });

  it("is cleared by the file's end", async () => {
    await mount();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(() => service.playTTS("w", "Ends on time."));
    vi.mocked(console.warn).mockClear();
    await endCurrent();
    act(() => vi.advanceTimersByTime(60_000));
    expect(console.warn).not.toHaveBeenCalled();
  });
});

describe("speech that cannot be heard", () => {
  const BROKEN_PIPE = "Failed to write audio to the player: Broken pipe";

  it.each([
    ["the player fails every file", async (k: number) => {
      await act(() => service.playTTS("w", `Reply ${k}.`));
      await endCurrent(false, BROKEN_PIPE);
    }, BROKEN_PIPE],
    ["the backend cannot make the streamed chunks", async (k: number) => {
      act(() => service.startStreamingPlayback());
      act(() => shell.fire("tts-audio-ready", { audio_path: null, chunk_index: 1, is_final: true, error: "Speech failed: no engine", sentence_text: `Reply ${k}.` }));
    }, "Speech failed: no engine"],
  ])("is told once, with the reason, when %s; then nothing more is tried until the user asks", async (_, fail, reason) => {
    await mount();
    for (let k = 1; k < FAILURES_BEFORE_TELLING; k++) await fail(k);
    expect(screen.queryByTestId("speech-problem")).toBeNull();
    await fail(FAILURES_BEFORE_TELLING);
    const notice = await screen.findByTestId("speech-problem");
    expect(notice.textContent).toContain(reason);
    const asked = shell.calls("generate_speech").length + shell.calls("play_audio_native").length;
    await act(() => service.playTTS("w", "Not spoken."));
    await expect(service.prefetchTTS("w", "Not made.")).rejects.toMatch(/cannot be heard/);
    await act(() => service.playPrefetchedTTS("/a/p.wav", "Not played."));
    act(() => service.startStreamingPlayback());
    act(() => shell.fire("tts-audio-ready", { audio_path: "/a/s_chunk_1.wav", chunk_index: 1, is_final: true, error: null, sentence_text: "Not played." }));
    await waitFor(() => expect(useAudioStore.getState().isPlaying).toBe(false));
    expect(shell.calls("generate_speech").length + shell.calls("play_audio_native").length).toBe(asked);
    fireEvent.click(screen.getByText("Try again"));
    expect(screen.queryByTestId("speech-problem")).toBeNull();
    await act(() => service.playTTS("w", "Spoken again."));
    expect(played().at(-1)).toBe("/a/r_chunk_1.wav");
  });

  it("is not told when failures are broken by a sound that played", async () => {
    await mount();
    const steps = [false, false, true, false, false];
    for (const [k, ok] of steps.entries()) {
      await act(() => service.playTTS("w", `Reply ${k}.`));
      await endCurrent(ok, ok ? null : BROKEN_PIPE);
    }
    expect(screen.queryByTestId("speech-problem")).toBeNull();
  });

  it("counts a failure whose end beat the answer that started its player", async () => {
    shell.answer("play_audio_native", () => {
      const id = ++nextId;
      shell.fire("audio-playback-ended", { success: false, error: BROKEN_PIPE, playback_id: id });
      return { duration: 1, player: "fake", playback_id: id };
    });
    await mount();
    for (let k = 0; k < FAILURES_BEFORE_TELLING; k++) await act(() => service.playTTS("w", `Reply ${k}.`));
    expect((await screen.findByTestId("speech-problem")).textContent).toContain(BROKEN_PIPE);
  });
});
