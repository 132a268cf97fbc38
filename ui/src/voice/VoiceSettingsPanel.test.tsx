import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { useVoiceLibrary, VoiceLibraryProvider } from "./VoiceLibraryContext";
import { VoiceSettingsPanel } from "./VoiceSettingsPanel";
import { Wsl2TtsPanel } from "./Wsl2TtsPanel";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const LIBRARY = {
  voice_aaaaaaaaaaaa: { name: "Deep", voice_type: "designed", language: "de", design_prompt: "deep" },
  voice_bbbbbbbbbbbb: { name: "Me", voice_type: "cloned", language: "en", clone_audio_path: "/s.webm", clone_audio_text: "Hi" },
};

function renderPanel(library: Record<string, unknown> = LIBRARY) {
  shell.answer("get_voice_library", { success: true, voice_library: library });
  shell.answer("check_qwen3_status", { success: false });
  return render(
    <VoiceLibraryProvider>
      <VoiceSettingsPanel />
    </VoiceLibraryProvider>,
  );
}

// Previews play in the page: each audio element's source, and when its sound starts.
let played: string[] = [];
let starting = Promise.resolve();
let refusal: Error | null = null;
class FakeAudio {
  constructor(private readonly src: string) {}
  play() {
    if (refusal) return Promise.reject(refusal);
    return starting.then(() => void played.push(this.src));
  }
}

beforeEach(() => {
  shell.reset();
  fakeSession();
  played = [];
  starting = Promise.resolve();
  refusal = null;
  vi.stubGlobal("Audio", FakeAudio);
  vi.spyOn(console, "log").mockImplementation(() => {});
});

const openForm = async () => fireEvent.click(await screen.findByText("+ Create New Voice"));

describe("voice library", () => {
  it("an empty library invites the user to make a voice", async () => {
    renderPanel({});
    await waitFor(() => expect(shell.calls("get_voice_library")).toEqual([{ userId: "alice" }]));
    expect(screen.getByText("No custom voices yet. Create one below!")).toBeTruthy();
  });

  it.each([
    ["voice_aaaaaaaaaaaa", { voiceType: "design", language: "de", designPrompt: "deep" }],
    ["voice_bbbbbbbbbbbb", { voiceType: "clone", language: "en", cloneAudioPath: "/s.webm", cloneAudioText: "Hi" }],
  ])("previews %s as its kind and plays it in the page", async (id, sent) => {
    shell.answer("preview_voice", { success: true, audio_path: "/a/preview.wav" });
    renderPanel();
    await screen.findByText("Deep");
    expect(screen.getByText("Designed • De")).toBeTruthy();
    const card = document.querySelector(`[data-voice-id="${id}"]`) as HTMLElement;
    fireEvent.click([...card.querySelectorAll("button")].find((b) => b.textContent === "▶ Preview")!);
    await waitFor(() => expect(played).toEqual(["asset://localhost/%2Fa%2Fpreview.wav"]));
    expect(shell.calls("play_audio_native")).toEqual([]);
    expect(shell.calls("preview_voice")).toEqual([{ userId: "alice", text: "Hello! This is a preview of your custom voice.", ...sent }]);
  });

  it("the form's preview reads Playing until the sound has started", async () => {
    shell.answer("preview_voice", { success: true, audio_path: "/a/p.wav" });
    const start = deferred<void>();
    starting = start.promise;
    renderPanel();
    await openForm();
    fireEvent.click(screen.getByText("🔊 Preview"));
    const busy = await screen.findByText("🔊 Playing...");
    expect((busy.closest("button") as HTMLButtonElement).disabled).toBe(true);
    expect(shell.calls("preview_voice")).toEqual([{ userId: "alice", text: "Hello! This is a preview of your selected voice.", voiceType: "preset", language: "en", presetVoice: "Vivian" }]);
    await act(async () => start.resolve());
    await screen.findByText("🔊 Preview");
    expect(played).toEqual(["asset://localhost/%2Fa%2Fp.wav"]);
  });

  it.each([
    ["NotSupportedError", "no working sound output"],
    ["NotAllowedError", "not allowed to start sound"],
    ["AbortError", "could not be played"],
  ])("a preview that cannot play (%s) says why in words, with the engine's own", async (name, why) => {
    shell.answer("preview_voice", { success: true, audio_path: "/a/p.wav" });
    refusal = Object.assign(new Error("The operation is not supported."), { name });
    renderPanel();
    await openForm();
    fireEvent.click(screen.getByText("🔊 Preview"));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain(why);
    expect(alert.textContent).toContain("The operation is not supported.");
    expect(alert.textContent).toMatch(/^The preview was made but/);
  });

  it("saving on the preset tab stores a designed voice without the preset and reloads the library", async () => {
    shell.answer("add_voice_to_library", { success: true });
    renderPanel();
    await openForm();
    expect(screen.getByText("Cancel")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("My Custom Voice"), { target: { value: " Viv " } });
    fireEvent.click(screen.getByText("Serena"));
    fireEvent.click(screen.getByText("💾 Save to Library"));
    await waitFor(() => expect(shell.calls("get_voice_library").length).toBe(2));
    expect(shell.calls("add_voice_to_library")).toEqual([{ userId: "alice", name: " Viv ", voiceType: "designed", language: "en" }]);
    expect(await screen.findByText("+ Create New Voice")).toBeTruthy();
  });

  it("a refused delete shows the backend's reason", async () => {
    shell.answer("delete_voice_from_library", { success: false, error: "Voice not found" });
    renderPanel();
    await screen.findByText("Deep");
    fireEvent.click(screen.getByLabelText("Delete Deep"));
    expect((await screen.findByRole("alert")).textContent).toContain("Voice not found");
  });

  it("the library is only for screens inside its provider", () => {
    const Outside = () => (useVoiceLibrary(), null);
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Outside />)).toThrow("useVoiceLibrary must be used within a VoiceLibraryProvider");
  });
});

describe("an uploaded sample", () => {
  const upload = async () => {
    renderPanel();
    await openForm();
    fireEvent.click(screen.getByText("🧬 Clone"));
    const file = new File([new Uint8Array([0x1a, 0x45, 0xdf, 0xa3])], "me.webm", { type: "audio/webm" });
    fireEvent.change(screen.getByLabelText("Voice sample file"), { target: { files: [file] } });
  };

  it("shows the picked file while it is saved, and a preview asked for meanwhile says to wait", async () => {
    const saved = deferred<unknown>();
    shell.answer("save_recorded_audio", () => saved.promise);
    shell.answer("transcribe_audio", { success: true, text: "Hi" });
    await upload();
    expect((await screen.findByTestId("sample-saving")).textContent).toContain("Saving me.webm...");
    fireEvent.click(screen.getByText("🔊 Preview"));
    expect((await screen.findByRole("alert")).textContent).toBe("The voice sample is not ready yet: preview it once it shows as captured.Dismiss");
    expect(shell.calls("preview_voice")).toEqual([]);
    await act(async () => saved.resolve({ success: true, audio_path: "/data/voice_samples/alice/s_2.webm" }));
    await screen.findByText("Audio captured successfully!");
    expect(screen.queryByTestId("sample-saving")).toBeNull();
  });

  it("is transcribed while the transcript box waits, disabled", async () => {
    shell.answer("save_recorded_audio", { success: true, audio_path: "/data/voice_samples/alice/s_1.webm" });
    const heard = deferred<unknown>();
    shell.answer("transcribe_audio", () => heard.promise);
    await upload();
    await screen.findByText("Transcribing audio...");
    const box = screen.getByLabelText("Transcript") as HTMLTextAreaElement;
    expect([box.disabled, box.placeholder]).toEqual([true, "Transcribing..."]);
    expect(screen.getByText("Audio captured successfully!")).toBeTruthy();
    expect(screen.getByText("s_1.webm")).toBeTruthy();
    await act(async () => heard.resolve({ success: true, text: "Hello there" }));
    await screen.findByText("(ready)");
    expect([box.disabled, box.value]).toEqual([false, "Hello there"]);
    expect(shell.calls("transcribe_audio")).toEqual([{ userId: "alice", audioPath: "/data/voice_samples/alice/s_1.webm" }]);
  });

  it.each([
    [{ success: false, error: "OPENAI_API_KEY not set" }, "Auto-transcription requires OpenAI API key. Please type the transcript manually."],
    [{ success: false, error: "All STT providers failed: timeout" }, "Transcription service error. Please type the transcript manually."],
    [{ success: false, error: "Auto-transcription is not available" }, "Auto-transcription unavailable. Please type the transcript manually."],
  ])("whose transcription fails (%o) asks for the words", async (answer, warning) => {
    shell.answer("save_recorded_audio", { success: true, audio_path: "/s.webm" });
    shell.answer("transcribe_audio", answer);
    await upload();
    expect((await screen.findByTestId("transcript-warning")).textContent).toContain(warning);
    expect(screen.getByText("↑ Type the words spoken in the recording to enable voice cloning")).toBeTruthy();
  });
});

describe("the WSL2 speech server", () => {
  it("its ready card names the GPU", async () => {
    shell.answer("check_wsl2_tts_status", {
      wsl2_installed: true, ubuntu_installed: true, setup_complete: true, gpu_detected: true, gpu_name: "RTX 4090", cuda_version: "12.1",
    });
    render(<Wsl2TtsPanel />);
    fireEvent.click(await screen.findByText("Local TTS (WSL2)"));
    expect((await screen.findByTestId("ready-gpu")).textContent).toBe("GPU: RTX 4090 • CUDA 12.1");
  });
});
