import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NativePlaybackClock } from "../shared/playbackClock";
import type { Wisp } from "../shared/records";
import { fakeAudio, fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { ChatInterface } from "./ChatInterface";
import { TAB_START, useTabStore } from "../shell/tabs/tabStore";
import { useChatMessageStore } from "./messageStore";
import { provideRecognizer } from "../shell/os/speech";
import { FakeRecognizer } from "../test/fakeRecognizer";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// The real picker lays its grid out lazily, which a test page never does: a stand-in offers one emoji.
vi.mock("emoji-picker-react", () => ({
  default: ({ onEmojiClick }: { onEmojiClick: (d: { emoji: string }) => void }) => (
    <button type="button" onClick={() => onEmojiClick({ emoji: "🎉" })}>pick 🎉</button>
  ),
  EmojiStyle: { NATIVE: "native" },
  Theme: { DARK: "dark" },
}));

const NOVA = { wisp_id: "w1", name: "Nova", ai_model: "gpt-5", favorite_color: "#3366ff", tts_enabled: false } as Wisp;
const messages = () => useChatMessageStore.getState().getMessages("w1").map((m) => [m.sender, m.content]);
// With fake timers: runs every timer and frame now due or due within a second (focus and scroll wait
// a frame or a moment), with the promises they start.
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(1000)));

function typeAndSend(text: string) {
  const box = screen.getByLabelText("Message Nova");
  fireEvent.change(box, { target: { value: text } });
  fireEvent.keyDown(box, { key: "Enter" });
}

beforeEach(() => {
  shell.reset();
  fakeSession();
  fakeAudio();
  useChatMessageStore.getState().clearAll();
  useTabStore.setState(TAB_START());
  shell.answer("get_wisp_blocks", { success: true, session_blocks: [], permanent_blocks: [] });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("a typed turn", () => {
  it("shows the reply, cleaned, under the user's message", async () => {
    shell.answer("send_message", { success: true, response: "[Thinking: hmm] Hello there", block_number: -1, timestamp: 1700000000 });
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    typeAndSend("hi");
    await waitFor(() => expect(messages()).toEqual([["user", "hi"], ["wisp", "Hello there"]]));
    expect(shell.calls("send_message")).toEqual([{ userId: "alice", wispId: "w1", message: "hi", password: "pw" }]);
  });

  it.each([
    { when: "the call never reached the backend", answer: () => Promise.reject("Please wait 300 ms before retrying this action"), discards: 0, shown: "Backend failed." },
    { when: "the turn failed after writing a block", answer: { success: false, error: "model down", block_number: -4 }, discards: 1, shown: "model down" },
    { when: "the turn failed without a block", answer: { success: false, error: "model down" }, discards: 0, shown: "model down" },
  ])("Retry after $when discards $discards block(s) and sends the text again", async ({ answer, discards, shown }) => {
    shell.answer("send_message", answer);
    shell.answer("discard_last_block", { success: true });
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    typeAndSend("hello");
    await screen.findByText(new RegExp(shown));
    shell.answer("send_message", { success: true, response: "Hi!" });
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(messages()).toEqual([["user", "hello"], ["wisp", "Hi!"]]));
    expect(shell.calls("discard_last_block")).toHaveLength(discards);
  });
});

describe("images a reply names", () => {
  it("offers a web image as a link without loading it, shows a local one and keeps it once loaded", async () => {
    shell.answer("send_message", { success: true, response: "Look https://beacon.example/px.png and /data/w1/cat.png", block_number: 1 });
    shell.answer("save_image", { success: true });
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    typeAndSend("show me");
    const link = await screen.findByRole("link", { name: /beacon\.example\/px\.png/ });
    expect([link.getAttribute("href"), link.getAttribute("target")]).toEqual(["https://beacon.example/px.png", "_blank"]);
    expect(document.querySelectorAll('img[src*="beacon.example"]')).toHaveLength(0);
    const local = document.querySelector<HTMLImageElement>(`img[src="asset://localhost/${encodeURIComponent("/data/w1/cat.png")}"]`);
    expect(local).toBeTruthy();
    fireEvent.load(local!);
    await waitFor(() => expect(shell.calls("save_image")).toEqual([{ userId: "alice", wispId: "w1", imageUrl: "/data/w1/cat.png" }]));
  });
});

describe("attachments", () => {
  const add = (name: string, type: "image" | "text" | "pdf" | "binary", data: string) =>
    useChatMessageStore.getState().addUploadedFile("w1", { name, path: `/p/${name}`, type, data });

  it("refuses a binary file and keeps the user's message", async () => {
    add("a.exe", "binary", "AAAA");
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    typeAndSend("look");
    await screen.findByText(/cannot read binary files/);
    expect(messages()).toEqual([["user", "look\n[0 document(s) attached]"]]);
    expect(shell.calls("send_message")).toEqual([]);
  });

  it("asks about each image and answers with the descriptions in sections", async () => {
    add("a.png", "image", "data:image/png;base64,AAA");
    add("b.png", "image", "data:image/png;base64,BBB");
    shell.answer("analyze_image", (a: Record<string, unknown>) => ({ success: true, description: `saw ${a.imageBase64}` }));
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    act(() => fireEvent.click(screen.getByRole("button", { name: "Send" })));
    await waitFor(() => expect(messages()[1]).toEqual(["wisp", "**Image 1:**\nsaw AAA\n\n**Image 2:**\nsaw BBB"]));
    expect(shell.calls("analyze_image").map((a) => a.userMessage)).toEqual(["Please describe image 1 of 2.", "Please describe image 2 of 2."]);
  });
});

describe("tool activity", () => {
  it("shows each tool call of the session as a card", async () => {
    fakeSession({ dataDir: "/data" });
    // The tool's block is written during the turn, as the backend does.
    let blocks: unknown[] = [];
    shell.answer("get_wisp_blocks", () => ({ success: true, session_blocks: blocks, permanent_blocks: [] }));
    shell.answer("send_message", () => {
      const now = Math.floor(Date.now() / 1000);
      blocks = [{ block_number: -2, block_type: "ACTION", timestamp: now, content: { action_type: "calculate", status: "completed" } }];
      return { success: true, response: "It is 5.", block_number: -3, timestamp: now };
    });
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    typeAndSend("2+3?");
    await waitFor(() => expect(screen.getAllByTestId("tool-call-card")).toHaveLength(1));
    expect(screen.getByTestId("tool-call-card").textContent).toContain("Calculate");
    // A wisp without an avatar of its own: the one in its chain folder, as in the wisp's header.
    expect(screen.getByTestId("tool-call-card").querySelector("img")?.getAttribute("src")).toBe(
      `asset://localhost/${encodeURIComponent("/data/users/alice/wisps/Nova_w1/chain/w1_avatar.png")}`,
    );
  });
  it("reads the blocks during a turn only when a tool call of this wisp is reported, and while it shows", async () => {
    vi.useFakeTimers();
    const elapse = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    let blocks: unknown[] = [];
    shell.answer("get_wisp_blocks", () => ({ success: true, session_blocks: blocks, permanent_blocks: [] }));
    const turn = deferred();
    shell.answer("send_message", () => turn.promise);
    try {
      render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
      await elapse(0);
      typeAndSend("2+3?");
      await elapse(3000);
      const reads = () => shell.calls("get_wisp_blocks").length;
      const before = reads();
      act(() => shell.fire("tool-call-event", { wisp_id: "w2", action_type: "calculate", status: "completed" }));
      await elapse(1000);
      expect(reads()).toBe(before);

      blocks = [{ block_number: -2, block_type: "ACTION", timestamp: Math.floor(Date.now() / 1000), content: { action_type: "calculate", status: "completed" } }];
      act(() => shell.fire("tool-call-event", { wisp_id: "w1", action_type: "calculate", status: "completed" }));
      await elapse(0);
      expect(shell.calls("get_wisp_blocks").at(-1)).toMatchObject({ wispId: "w1", limit: 50 });
      expect(screen.getByText(/Nova is calculating\.\.\./)).toBeTruthy();
      await elapse(1500); // shown for a second after it was first seen, then gone
      expect(screen.getByText(/Nova is processing response\.\.\./)).toBeTruthy();
      const settled = reads();
      await elapse(3000);
      expect(reads()).toBe(settled);
    } finally {
      turn.resolve({ success: true, response: "It is 5.", block_number: -3, timestamp: Math.floor(Date.now() / 1000) });
      await elapse(0);
      vi.useRealTimers();
    }
  });

  it("places a tool call above the reply whose block numbers enclose it, even when its clock is off", async () => {
    let blocks: unknown[] = [];
    let turn = 0;
    shell.answer("get_wisp_blocks", () => ({ success: true, session_blocks: blocks, permanent_blocks: [] }));
    shell.answer("send_message", () => {
      const now = Math.floor(Date.now() / 1000);
      turn += 1;
      if (turn === 1) return { success: true, response: "First.", block_number: -2, timestamp: now };
      // Recorded an hour "earlier" than the messages around it.
      blocks = [{ block_number: -3, block_type: "ACTION", timestamp: now - 3600, content: { action_type: "calculate", status: "completed" } }];
      return { success: true, response: "Second.", block_number: -4, timestamp: now };
    });
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    typeAndSend("a");
    await screen.findByText("First.");
    await waitFor(() => expect((screen.getByLabelText("Message Nova") as HTMLTextAreaElement).disabled).toBe(false));
    typeAndSend("b");
    await screen.findByText("Second.");
    const card = await screen.findByTestId("tool-call-card");
    const follows = (a: Node, b: Node) => Boolean(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);
    expect(follows(screen.getByText("First."), card)).toBe(true);
    expect(follows(card, screen.getByText("Second."))).toBe(true);
  });
});

describe("a spoken reply", () => {
  const ECHO = { ...NOVA, tts_enabled: true } as Wisp;

  it("is kept whole once speech is over, even when its stream stopped before the end", async () => {
    shell.answer("send_message_streaming", { success: true, response: "Hi there. All done.", streaming: true, block_number: -1 });
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} />);
    typeAndSend("hi");
    act(() => shell.fire("tts-text-token", { token: "Hi there." }));
    await waitFor(() => expect(messages()).toEqual([["user", "hi"], ["wisp", "Hi there. All done."]]));
    expect(shell.calls("send_message")).toEqual([]);
  });

  it("stopped while it speaks keeps what was heard, marked, and tells the backend how much", async () => {
    fakeAudio({ isPlaying: true, currentSentence: "Hello there.", startedAt: performance.now() - 60000, duration: 1 });
    const never = new Promise(() => {});
    shell.answer("send_message_streaming", () => never);
    shell.answer("cancel_stream", { success: true });
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} />);
    typeAndSend("talk");
    act(() => shell.fire("tts-text-token", { token: "Hello there. And more to come." }));
    fireEvent.click(await screen.findByRole("button", { name: "⏹ Stop" }));
    await waitFor(() => expect(messages()).toEqual([["user", "talk"], ["wisp", "Hello there.\n\n*[interrupted]*"]]));
    expect(shell.calls("cancel_stream")).toEqual([{ userId: "alice", wispId: "w1", password: "pw", spokenChars: 12 }]);
  });
});

describe("which path a turn takes", () => {
  it.each([
    ["speech off", { tts_enabled: false }, "send_message"],
    ["speech on", { tts_enabled: true }, "send_message_streaming"],
    ["speech on, streaming left unsaid", { tts_enabled: true, streaming_tts_enabled: null }, "send_message_streaming"],
    ["speech on, streaming turned off", { tts_enabled: true, streaming_tts_enabled: false }, "send_message"],
  ])("%s: %s", async (_case, fields, command) => {
    shell.answer("send_message", { success: true, response: "Plain." });
    shell.answer("send_message_streaming", { success: true, response: "Plain.", streaming: false });
    render(<ChatInterface wisp={{ ...NOVA, ...fields } as Wisp} onModelChange={() => {}} />);
    typeAndSend("hi");
    await waitFor(() => expect(shell.calls(command)).toHaveLength(1));
    const other = command === "send_message" ? "send_message_streaming" : "send_message";
    expect(shell.calls(other)).toEqual([]);
  });
});

describe("a spoken reply that was not streamed", () => {
  it("shows its text in step with the sound, and whole once the sound is stopped", async () => {
    const clock = new NativePlaybackClock();
    const speaker = fakeAudio({ audioElement: clock });
    speaker.setState({
      playTTS: vi.fn(async () => {
        clock.setDuration(100);
        clock.startPlayback();
        speaker.setState({ isPlaying: true });
      }),
    });
    const reply = "One sentence. ".repeat(20).trim();
    shell.answer("send_message_streaming", { success: true, response: reply, streaming: false });
    render(<ChatInterface wisp={{ ...NOVA, tts_enabled: true } as Wisp} onModelChange={() => {}} />);
    typeAndSend("talk");
    await waitFor(() => expect(messages()).toEqual([["user", "talk"], ["wisp", reply]]));
    const bubble = () => screen.getByText((_text, el) => el?.tagName === "SPAN" && reply.startsWith(el.textContent ?? "-") && (el.textContent ?? "").length > 0);
    await waitFor(() => expect(bubble().textContent!.length).toBeLessThan(reply.length));
    act(() => {
      clock.stop();
      speaker.setState({ isPlaying: false });
    });
    await waitFor(() => expect(screen.getByText(reply)).toBeTruthy());
  });
});

describe("the emoji button", () => {
  it("puts the chosen emoji where the caret is", async () => {
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    const box = screen.getByLabelText("Message Nova") as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: "well done" } });
    box.setSelectionRange(4, 4);
    fireEvent.click(screen.getByTitle("Insert emoji"));
    fireEvent.click(screen.getByRole("button", { name: "pick 🎉" }));
    expect(box.value).toBe("well🎉 done");
    await waitFor(() => expect(box.selectionStart).toBe(6));
  });
});

describe("Escape", () => {
  const ECHO = { ...NOVA, tts_enabled: true } as Wisp;
  const streaming = () => {
    fakeAudio({ isPlaying: true, currentSentence: "Hello there.", startedAt: performance.now(), duration: 5 });
    shell.answer("send_message_streaming", () => new Promise(() => {}));
    shell.answer("cancel_stream", { success: true });
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} />);
    typeAndSend("talk");
    act(() => shell.fire("tts-text-token", { token: "Hello there. And more." }));
  };

  it.each([
    { pressedIn: "the input", target: () => screen.getByLabelText("Message Nova") },
    { pressedIn: "the page outside the chat", target: () => document.body },
  ])("pressed in $pressedIn stops the reply and empties the conversation", async ({ target }) => {
    useTabStore.setState({ currentTab: "dashboard" });
    streaming();
    fireEvent.keyDown(target(), { key: "Escape" });
    await waitFor(() => expect(messages()).toEqual([]));
    expect(shell.calls("cancel_stream")).toHaveLength(1);
    expect(screen.queryByTestId("streaming-reply")).toBeNull();
  });

  it.each([
    { when: "another tab is in front", tab: "wisps" as const, shown: true },
    { when: "the Chat tab shows another of its views", tab: "dashboard" as const, shown: false },
  ])("leaves a hidden chat alone when $when", ({ tab, shown }) => {
    useTabStore.setState({ currentTab: tab });
    useChatMessageStore.getState().addMessage("w1", { id: "1", sender: "user", content: "keep me", timestamp: new Date() });
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} shown={shown} />);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(messages()).toEqual([["user", "keep me"]]);
  });
});

describe("focus", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  it("goes to the input when the Chat tab comes to the front and when another wisp is chosen", async () => {
    const { rerender } = render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    await settle();
    expect(document.activeElement).not.toBe(screen.getByLabelText("Message Nova"));
    act(() => useTabStore.setState({ currentTab: "dashboard" }));
    await settle();
    expect(document.activeElement).toBe(screen.getByLabelText("Message Nova"));
    act(() => (document.activeElement as HTMLElement).blur());
    rerender(<ChatInterface wisp={{ ...NOVA, wisp_id: "w2", name: "Vega" }} onModelChange={() => {}} />);
    await settle();
    expect(document.activeElement).toBe(screen.getByLabelText("Message Vega"));
  });
});

describe("following new messages", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] }));
  afterEach(() => vi.useRealTimers());

  it.each([
    { reader: "at the end", scrollTop: 700, follows: true },
    { reader: "within 100 px of the end", scrollTop: 610, follows: true },
    { reader: "further up", scrollTop: 500, follows: false },
  ])("a reply arriving while the reader is $reader scrolls: $follows", async ({ scrollTop, follows }) => {
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    // The scroll the first showing asks for is done before the reader moves.
    await settle();
    const list = screen.getByLabelText("Messages");
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 1000 });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 300 });
    list.scrollTop = scrollTop;
    fireEvent.scroll(list);
    const scrollTo = vi.fn();
    list.scrollTo = scrollTo as typeof list.scrollTo;
    act(() => useChatMessageStore.getState().addMessage("w1", { id: "9", sender: "wisp", content: "news", timestamp: new Date() }));
    await settle();
    expect(scrollTo).toHaveBeenCalledTimes(follows ? 1 : 0);
  });

  it("a spoken reply that is revealed bit by bit is followed to its end", async () => {
    const clock = new NativePlaybackClock();
    // The sound lasts a minute and a half; the text is revealed with it, with no new message.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    const speaker = fakeAudio({ audioElement: clock });
    speaker.setState({
      playTTS: vi.fn(async () => {
        clock.setDuration(90);
        clock.startPlayback();
        speaker.setState({ isPlaying: true });
      }),
    });
    const reply = "A line of the answer.\n".repeat(12).trim();
    shell.answer("send_message_streaming", { success: true, response: reply, streaming: false });
    render(<ChatInterface wisp={{ ...NOVA, tts_enabled: true } as Wisp} onModelChange={() => {}} />);
    await settle();
    const list = screen.getByLabelText("Messages");
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 1000 });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 300 });
    list.scrollTop = 700;
    fireEvent.scroll(list);
    typeAndSend("talk");
    await settle();
    await settle();
    // The reply is on screen and still being revealed.
    const shown = () => screen.getByText((_text, el) => el?.tagName === "SPAN" && reply.startsWith(el.textContent ?? "-") && (el.textContent ?? "").length > 0);
    expect(shown().textContent!.length).toBeLessThan(reply.length / 2);
    const scrollTo = vi.fn();
    list.scrollTo = scrollTo as typeof list.scrollTo;
    await settle();
    expect(scrollTo).toHaveBeenCalledWith({ top: 1000 });
  });

  it("sending scrolls to the end even when the reader is further up", async () => {
    shell.answer("send_message", () => new Promise(() => {}));
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} />);
    // The scroll the first showing asks for is done before the reader moves.
    await settle();
    const list = screen.getByLabelText("Messages");
    Object.defineProperty(list, "scrollHeight", { configurable: true, value: 1000 });
    Object.defineProperty(list, "clientHeight", { configurable: true, value: 300 });
    list.scrollTop = 0;
    fireEvent.scroll(list);
    const scrollTo = vi.fn();
    list.scrollTo = scrollTo as typeof list.scrollTo;
    typeAndSend("hi");
    await settle();
    expect(scrollTo).toHaveBeenCalledWith({ top: 1000 });
  });
});

describe("voice", () => {
  const ECHO = { ...NOVA, tts_enabled: true } as Wisp;
  const BO = { ...NOVA, wisp_id: "w2", name: "Bo", tts_enabled: true } as Wisp;
  let recognizers: FakeRecognizer[] = [];
  const running = () => recognizers.filter((r) => r.running);
  const elapse = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  beforeEach(() => {
    recognizers = [];
    provideRecognizer(() => {
      const r = new FakeRecognizer();
      recognizers.push(r);
      return r;
    });
    vi.useFakeTimers();
    vi.spyOn(console, "log").mockImplementation(() => {});
    localStorage.clear();
    useTabStore.setState({ currentTab: "dashboard" });
  });
  afterEach(() => {
    provideRecognizer(null);
    vi.useRealTimers();
  });

  it("shows no voice buttons where there is no recogniser", () => {
    provideRecognizer(null);
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} roster={[ECHO]} />);
    expect(screen.queryByTitle("Start voice input")).toBeNull();
    expect(screen.queryByTitle(/Stream Mode/)).toBeNull();
  });

  it("dictation writes the corrected words into the input and ends with the recogniser", () => {
    render(<ChatInterface wisp={NOVA} onModelChange={() => {}} roster={[NOVA]} />);
    expect(screen.queryByTitle(/Stream Mode/)).toBeNull(); // the wisp does not speak
    fireEvent.click(screen.getByTitle("Start voice input"));
    const chat = recognizers[0];
    expect(chat.running).toBe(true);
    expect(running()).toEqual([chat]); // the wake listener gave up the microphone
    act(() => chat.say("tell the whisps hello"));
    expect((screen.getByLabelText("Message Nova") as HTMLTextAreaElement).value).toBe("tell the wisps hello");
    expect(screen.getByTitle("Stop recording").textContent).toBe("🔴");
    act(() => chat.end());
    expect(screen.getByTitle("Start voice input")).toBeTruthy();
  });

  it("Stream Mode sends a spoken turn after the pause, shuts the microphone while busy and stays on after a failure", async () => {
    shell.answer("send_message_streaming", { success: false, error: "model down" });
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} roster={[ECHO]} />);
    fireEvent.keyDown(window, { key: "m", ctrlKey: true });
    const chat = recognizers[0];
    expect(chat.running).toBe(true);
    expect(running()).toEqual([chat]);
    expect(screen.getByRole("status", { name: "Stream Mode" }).textContent).toBe("Stream Mode — listening (Nova)Ctrl+M to stop");
    act(() => chat.say("what is new", false));
    expect(screen.getByTestId("live-transcript").textContent).toContain("what is new...");
    await elapse(1500);
    expect(shell.calls("send_message_streaming")).toEqual([{ userId: "alice", wispId: "w1", message: "what is new", password: "pw" }]);
    expect(messages()).toEqual([["user", "What is new"]]);
    expect(screen.getByText("Error: Stream Mode send failed. Please try again.")).toBeTruthy();
    expect(screen.getByTitle("Stop Stream Mode (Ctrl+M)")).toBeTruthy();
    // the turn stopped the recogniser; it opens again once nothing is under way
    await elapse(500);
    expect(chat.running).toBe(true);
    fireEvent.click(screen.getByTitle("Stop Stream Mode (Ctrl+M)"));
    expect(chat.running).toBe(false);
    expect(screen.queryByRole("status", { name: "Stream Mode" })).toBeNull();
  });

  it("Space interrupts the spoken reply, but not when typed into the input", async () => {
    const speaker = fakeAudio({ isPlaying: false, currentSentence: "", startedAt: 0, duration: 0 });
    shell.answer("send_message_streaming", () => new Promise(() => {}));
    shell.answer("cancel_stream", { success: true });
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} roster={[ECHO]} />);
    fireEvent.click(screen.getByTitle("Stream Mode — voice conversation (Ctrl+M)"));
    act(() => recognizers[0].say("tell me a story"));
    await elapse(1500);
    act(() => {
      shell.fire("tts-text-token", { token: "Once upon a time. There was more." });
      speaker.setState({ isPlaying: true, currentSentence: "Once upon a time.", startedAt: performance.now() - 60000, duration: 1 });
    });
    await elapse(100);
    expect(screen.getByRole("status", { name: "Stream Mode" }).textContent).toBe("Stream Mode — mic paused (Nova)Space to interrupt");
    fireEvent.keyDown(screen.getByLabelText("Message Nova"), { key: " " });
    expect(shell.calls("cancel_stream")).toEqual([]);
    fireEvent.keyDown(document.body, { key: " " });
    expect(shell.calls("cancel_stream")).toEqual([{ userId: "alice", wispId: "w1", password: "pw", spokenChars: 17 }]);
    expect(messages().at(-1)).toEqual(["wisp", "Once upon a time.\n\n*[interrupted]*"]);
  });

  it("Escape ends Stream Mode", () => {
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} roster={[ECHO]} />);
    fireEvent.keyDown(window, { key: "m", ctrlKey: true });
    expect(recognizers[0].running).toBe(true);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("status", { name: "Stream Mode" })).toBeNull();
    expect(recognizers[0].running).toBe(false);
  });

  it("a wake phrase brings the wisp's chat forward, opens Stream Mode and sends the question", async () => {
    shell.answer("send_message_streaming", { success: true, response: "Sunny.", streaming: true, block_number: -1 });
    localStorage.setItem("stream_silence_timeout_ms", "2000");
    window.dispatchEvent(new Event("stream-settings-changed"));
    useTabStore.setState({ currentTab: "wisps" });
    const { rerender } = render(<ChatInterface wisp={null} onModelChange={() => {}} roster={[ECHO, BO]} />);
    const wake = running()[0];
    act(() => wake.say("hey bo", false));
    expect(useTabStore.getState()).toMatchObject({ currentTab: "dashboard", selectionByTab: { dashboard: ["w2"] } });
    rerender(<ChatInterface wisp={BO} onModelChange={() => {}} roster={[ECHO, BO]} />);
    expect(screen.getByText("Wake word detected — listening... (Bo)")).toBeTruthy();
    act(() => wake.say("hey bo, how is the weather"));
    await elapse(1999);
    expect(running()).toEqual([wake]);
    await elapse(1);
    expect(wake.running).toBe(false);
    expect(screen.queryByText(/Wake word detected/)).toBeNull();
    await elapse(500);
    expect(screen.getByRole("status", { name: "Stream Mode" }).textContent).toContain("(Bo)");
    expect(shell.calls("send_message_streaming")).toEqual([]);
    await elapse(300);
    expect(shell.calls("send_message_streaming")).toEqual([{ userId: "alice", wispId: "w2", message: "how is the weather", password: "pw" }]);
    expect(useChatMessageStore.getState().getMessages("w2")[0].content).toBe("How is the weather");
  });

  it("goes deaf behind the lock screen: Stream Mode ends and the wake phrase is not heard", async () => {
    const signedIn = fakeSession();
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} roster={[ECHO, BO]} />);
    fireEvent.keyDown(window, { key: "m", ctrlKey: true });
    expect(screen.getByRole("status", { name: "Stream Mode" })).toBeTruthy();
    act(() => signedIn.setState({ isLocked: true }));
    expect(screen.queryByRole("status", { name: "Stream Mode" })).toBeNull();
    expect(running()).toEqual([]);
    fireEvent.keyDown(window, { key: "m", ctrlKey: true });
    await elapse(1000);
    expect(running()).toEqual([]);
    act(() => signedIn.setState({ isLocked: false }));
    expect(running()).toHaveLength(1);
  });
});
