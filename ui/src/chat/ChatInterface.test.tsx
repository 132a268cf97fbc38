import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeAudio, fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { ChatInterface } from "./ChatInterface";
import { useChatMessageStore } from "./messageStore";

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
    expect(screen.getByTestId("tool-call-card").textContent).toContain("calculate");
  });
});

describe("a spoken reply", () => {
  const ECHO = { ...NOVA, tts_enabled: true } as Wisp;

  it("is kept whole once speech is over, even when its stream stopped before the end", async () => {
    shell.answer("send_message_streaming", { success: true, response: "Hi there. All done.", streaming: true, block_number: -1 });
    render(<ChatInterface wisp={ECHO} onModelChange={() => {}} />);
    typeAndSend("hi");
    act(() => shell.fire("tts-text-token", { token: "Hi there." }));
    await waitFor(() => expect(messages()).toEqual([["user", "hi"], ["wisp", "Hi there. All done."]]), { timeout: 5000 });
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
