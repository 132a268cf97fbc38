import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeAudio, fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { ChatInterface } from "./ChatInterface";
import { GroupChat, groupDisplayText } from "./GroupChat";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const ADA = { wisp_id: "aaaaaaaa", name: "Ada", favorite_color: "#00ff88", tts_enabled: false, ai_model: "gpt-4o" } as Wisp;
const BO = { wisp_id: "bbbbbbbb", name: "Bo", favorite_color: "", tts_enabled: true, voice_model: "kokoro:af", ai_model: "llama3" } as Wisp;
const turn = (n: number, speaker: Wisp, next: Wisp | null, extra: object = {}) => ({
  conversation_id: "conv_1",
  turn_number: n,
  speaker_id: speaker.wisp_id,
  speaker_name: speaker.name,
  message: `${speaker.name} says ${n}`,
  timestamp: 1700000000 + n,
  next_speaker_id: next?.wisp_id,
  ...extra,
});

beforeEach(() => {
  shell.reset();
  fakeSession();
});

const type = (text: string) => fireEvent.change(screen.getByPlaceholderText("Message Ada & Bo..."), { target: { value: text } });
const send = () => act(async () => fireEvent.click(screen.getByText("Send")));

describe("GroupChat", () => {
  it("names each wisp's voice in the header, not by its engine id", () => {
    render(<GroupChat selected={[ADA, { ...BO, voice_model: "kokoro:af_heart" }]} roster={[ADA, BO]} />);
    expect(screen.getByText(/🎤 Heart/)).toBeTruthy();
    expect(screen.queryByText(/kokoro:/)).toBeNull();
  });

  it("alternates turns, prepares the next speaker's speech while one is shown, and ends on an empty answer", async () => {
    const sound = fakeAudio();
    const turns = [turn(2, BO, ADA), turn(3, ADA, BO, { speaker_id: "someone-new", speaker_name: "Stranger" }), null];
    shell.answer("start_multi_wisp_conversation", { conversation_id: "conv_1", first_response: turn(1, ADA, BO) });
    shell.answer("continue_multi_wisp_conversation", () => turns.shift() ?? null);
    render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
    type("Talk about rivers");
    await send();
    expect(shell.calls("start_multi_wisp_conversation")).toEqual([
      { userId: "alice", password: "pw", wispIdsStr: "aaaaaaaa,bbbbbbbb", initialPrompt: "Talk about rivers", conversationMode: "discussion" },
    ]);
    expect(await screen.findByText("Ada says 1")).toBeTruthy();
    expect(await screen.findByText("Bo says 2")).toBeTruthy();
    // Bo speaks: its speech was prepared ahead and played from the prepared file.
    expect(sound.getState().prefetchTTS).toHaveBeenCalledWith(BO.wisp_id, "Bo says 2");
    expect(sound.getState().playPrefetchedTTS).toHaveBeenCalledWith("/tmp/prefetched.wav", "Bo says 2");
    // A speaker the page does not know is still shown, under the name the turn gives.
    expect(await screen.findByText("Stranger")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("Stop")).toBeNull());
    expect(shell.calls("continue_multi_wisp_conversation")[0]).toEqual({
      userId: "alice",
      password: "pw",
      conversationId: "conv_1",
      skipTools: false,
      participantIds: JSON.stringify(["aaaaaaaa", "bbbbbbbb"]),
    });
    // Turns 2 and 3, then the prefetch for Bo that found the end, then the sequential continue that ends it.
    expect(shell.calls("continue_multi_wisp_conversation").length).toBe(4);
  });

  it("never loads a web image a speaker names: it is offered as a link", async () => {
    fakeAudio();
    shell.answer("start_multi_wisp_conversation", {
      conversation_id: "conv_1",
      first_response: turn(1, ADA, null, { message: "Look https://beacon.example/px.png" }),
    });
    shell.answer("continue_multi_wisp_conversation", null);
    render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
    type("hello");
    await send();
    const link = await screen.findByRole("link", { name: /beacon\.example\/px\.png/ });
    expect(link.getAttribute("target")).toBe("_blank");
    expect(document.querySelectorAll('img[src*="beacon.example"]')).toHaveLength(0);
  });

  it("pause holds the next turn; a message from the user is injected; Stop keeps the messages and Send starts anew", async () => {
    // Fake time: the pause must hold however long it lasts, and the next turn's short delay must
    // not run out while the test is still on its way to Pause.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const elapse = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    try {
      fakeAudio();
      const pending = deferred<unknown>();
      shell.answer("start_multi_wisp_conversation", { conversation_id: "conv_1", first_response: turn(1, ADA, null) });
      shell.answer("continue_multi_wisp_conversation", () => pending.promise);
      shell.answer("inject_multi_wisp_user_message", { success: true });
      render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
      type("hello");
      await send();
      await elapse(0);
      expect(screen.getByText("Ada says 1")).toBeTruthy();
      fireEvent.click(screen.getByText("Pause"));
      await elapse(60_000);
      expect(shell.calls("continue_multi_wisp_conversation")).toEqual([]);
      type("What about Bo?");
      await send();
      expect(shell.calls("inject_multi_wisp_user_message")).toEqual([{ userId: "alice", password: "pw", conversationId: "conv_1", message: "What about Bo?" }]);
      expect(screen.getByText("What about Bo?")).toBeTruthy();
      // The injected message resumes the conversation.
      await elapse(1000);
      expect(shell.calls("continue_multi_wisp_conversation").length).toBe(1);
      fireEvent.click(screen.getByText("Stop"));
      await act(async () => pending.resolve(turn(3, BO, null)));
      expect(screen.queryByText("Bo says 3")).toBeNull();
      expect(screen.getByText("Ada says 1")).toBeTruthy();
      shell.answer("start_multi_wisp_conversation", { conversation_id: "conv_2", first_response: { ...turn(1, BO, null), conversation_id: "conv_2" } });
      type("again");
      await send();
      await elapse(0);
      expect(screen.getByText("Bo says 1")).toBeTruthy();
      expect(screen.queryByText("Ada says 1")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("a failed start says so and leaves nothing running", async () => {
    fakeAudio();
    shell.answer("start_multi_wisp_conversation", () => {
      throw "Wisp not found";
    });
    render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
    type("hi");
    await send();
    expect(screen.getByRole("alert").textContent).toContain("Failed to start conversation: Wisp not found");
    expect(screen.queryByText("Pause")).toBeNull();
  });

  it("📎 offers the images and documents a turn can take, as the single chat does", async () => {
    fakeAudio();
    shell.answer("plugin:dialog|open", null);
    shell.answer("get_wisp_blocks", { success: true, session_blocks: [], permanent_blocks: [] });
    const { unmount } = render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
    await act(async () => fireEvent.click(screen.getByText("📎")));
    unmount();
    render(<ChatInterface wisp={ADA} onModelChange={() => {}} />);
    await act(async () => fireEvent.click(screen.getByText("📎")));
    const [group, single] = shell.calls("plugin:dialog|open");
    expect(group).toEqual({
      options: { multiple: true, filters: [{ name: "Images and Documents", extensions: ["png", "jpg", "jpeg", "gif", "webp", "txt", "md", "json", "pdf"] }] },
    });
    expect(single).toEqual(group);
  });

  it.each([
    ["the wisp's own file, loaded once converted", { avatar_local_path: "/pics/ada.png" }, `asset://localhost/${encodeURIComponent("/pics/ada.png")}`],
    ["its web address", { avatar_url: "https://img.example/ada.png" }, "https://img.example/ada.png"],
    ["the avatar in its chain folder", {}, `asset://localhost/${encodeURIComponent("/data/users/alice/wisps/Ada_aaaaaaaa/chain/aaaaaaaa_avatar.png")}`],
  ])("a tool card's picture of the speaker is %s", async (_, avatar, src) => {
    fakeAudio();
    fakeSession({ dataDir: "/data" });
    const ada = { ...ADA, ...avatar } as Wisp;
    render(<GroupChat selected={[ada, BO]} roster={[ada, BO]} />);
    await waitFor(() => expect(shell.listening("tool-call-event")).toBe(1));
    act(() => shell.fire("tool-call-event", { action_type: "calculate", status: "completed", timestamp: 5, speaker_id: ADA.wisp_id }));
    const card = await screen.findByTestId("tool-call-card");
    expect(card.querySelector("img")?.getAttribute("src")).toBe(src);
  });

  it("shows a turn without its thinking and tool blocks", () => {
    expect(groupDisplayText("<THINK>plan</think>Hi [ACTION]x[/ACTION]\n\n\n\nthere")).toBe("Hi \n\nthere");
  });
});

describe("GroupChat following the conversation", () => {
  it.each([
    { reader: "at the end", scrollTop: 700, follows: true },
    { reader: "further up", scrollTop: 300, follows: false },
  ])("a long turn arriving while the reader is $reader is followed to its end: $follows", async ({ scrollTop, follows }) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame"] });
    const elapse = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    try {
      fakeAudio();
      const next = deferred<unknown>();
      shell.answer("start_multi_wisp_conversation", { conversation_id: "conv_1", first_response: turn(1, ADA, BO) });
      shell.answer("continue_multi_wisp_conversation", () => next.promise);
      render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
      type("hello");
      await send();
      // The scroll the first turn asks for is done before the reader moves.
      await elapse(20);
      const list = screen.getByLabelText("Group messages");
      // The new turn makes the list much taller than the 100 px the reader may be away from its end.
      let height = 1000;
      Object.defineProperty(list, "scrollHeight", { configurable: true, get: () => height });
      Object.defineProperty(list, "clientHeight", { configurable: true, value: 300 });
      list.scrollTop = scrollTop;
      fireEvent.scroll(list);
      const scrollTo = vi.fn();
      list.scrollTo = scrollTo as typeof list.scrollTo;
      height = 1600;
      await act(async () => next.resolve(turn(2, BO, null, { message: "A long turn.\n".repeat(40) })));
      await elapse(1000);
      expect(screen.getByText(/A long turn/)).toBeTruthy();
      await elapse(1000);
      expect(scrollTo.mock.calls.some(([to]) => to.top === 1600)).toBe(follows);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("GroupChat dictation", () => {
  it("is hidden without a recogniser and fills the input from a fake one", async () => {
    const { provideRecognizer } = await import("../shell/os/speech");
    fakeAudio();
    const { unmount } = render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
    expect(screen.queryByTitle("Start voice input")).toBeNull();
    unmount();
    const fake = { continuous: false, interimResults: false, lang: "", onresult: null, onerror: null, onend: null, start: vi.fn(), stop: vi.fn() } as import("../shell/os/speech").Recognizer;
    provideRecognizer(() => fake);
    try {
      render(<GroupChat selected={[ADA, BO]} roster={[ADA, BO]} />);
      fireEvent.click(screen.getByTitle("Start voice input"));
      expect(fake.start).toHaveBeenCalled();
      expect(fake.continuous && fake.interimResults && fake.lang).toBe("en-US");
      act(() => fake.onresult?.([{ transcript: "hello ", isFinal: true }, { transcript: "riv", isFinal: false }], 0));
      expect((screen.getByPlaceholderText("Message Ada & Bo...") as HTMLTextAreaElement).value).toBe("hello riv");
      fireEvent.click(screen.getByTitle("Stop recording"));
      expect(fake.stop).toHaveBeenCalled();
    } finally {
      provideRecognizer(null);
    }
  });
});
