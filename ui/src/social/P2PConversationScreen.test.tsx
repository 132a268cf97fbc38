import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeAudio, fakeSession, fakeUploads } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { P2PConversationScreen } from "./P2PConversationScreen";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// The picker is tested with the shared button; here a stand-in hands over one emoji.
vi.mock("../shared/EmojiButton", async (actual) => ({
  ...(await actual<typeof import("../shared/EmojiButton")>()),
  EmojiButton: ({ onPick }: { onPick: (emoji: string) => void }) => {
    const [open, setOpen] = useState(false);
    return (
      <>
        <button type="button" title="Insert emoji" onClick={() => setOpen(true)} />
        {open && <button type="button" aria-label="pick 😀" onClick={() => onPick("😀")} />}
      </>
    );
  },
}));

/** A socket the test drives: it opens at once and delivers what the test sends it. */
class FakeSocket {
  static all: FakeSocket[] = [];
  /** Whether the hub answers a login at once. */
  static answersLogin = true;
  onopen: (() => void) | null = null;
  onmessage: ((e: { data: string }) => void) | null = null;
  onerror: ((e: unknown) => void) | null = null;
  onclose: (() => void) | null = null;
  sent: string[] = [];
  constructor(public url: string) {
    FakeSocket.all.push(this);
    queueMicrotask(() => this.onopen?.());
  }
  send(text: string) {
    this.sent.push(text);
    if (FakeSocket.answersLogin && JSON.parse(text).type === "auth") queueMicrotask(() => this.onmessage?.({ data: JSON.stringify({ type: "auth_success" }) }));
  }
  close() {}
  deliver(message: unknown) {
    act(() => this.onmessage?.({ data: typeof message === "string" ? message : JSON.stringify(message) }));
  }
}

const ada = { wisp_id: "w1", name: "Ada", commitment: "aa", ai_model: "gpt-4o", voice_model: "", tts_enabled: false } as Wisp;
const eve = { wisp_id: "w2", name: "Eve", commitment: "ee", ai_model: "gpt-4o", voice_model: "", tts_enabled: false } as Wisp;
const bea = { commitment: "bb", name: "Bea", accepted_at: "2024-01-01T00:00:00Z" };
const turn = (n: number, message: string, speaker = "w1", name = "Ada") => ({
  speaker_id: speaker,
  speaker_name: name,
  message,
  voice_model: "",
  turn_number: n,
  conversation_id: "c1",
  is_final: true,
  timestamp: 1000 + n,
});

beforeEach(() => {
  shell.reset();
  fakeSession();
  fakeUploads();
  FakeSocket.all = [];
  FakeSocket.answersLogin = true;
  vi.stubGlobal("WebSocket", FakeSocket);
  vi.stubGlobal("fetch", vi.fn(async () => ({ ok: true, json: async () => ({}) })));
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  shell.answer("sign_hub_message", { success: true, signature: "ab".repeat(64), commitment: "aa" });
  shell.answer("create_p2p_session", { success: true, session_id: "sess_1" });
  shell.answer("start_p2p_conversation", { success: true, conversation_id: "c1", response: turn(1, "Hi from Ada") });
  shell.answer("continue_p2p_conversation", { success: true, waiting: true });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function startWith(text: string, selected: Wisp[] = [ada], invite = true) {
  render(<P2PConversationScreen selected={selected} roster={[ada, eve]} connections={[bea]} />);
  if (invite) fireEvent.click(screen.getByRole("button", { name: "Bea" }));
  fireEvent.change(screen.getByLabelText("P2P message"), { target: { value: text } });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start Conversation" })));
}

/** Ada with a voice: her turns are spoken before they show. */
const talker = { ...ada, voice_model: "v", tts_enabled: true } as Wisp;

const shownTurns = () => [...document.querySelectorAll("[data-turn]")].map((el) => el.getAttribute("data-turn"));

describe("starting a P2P conversation", () => {
  it("asks for a second participant before anything is created", async () => {
    await startWith("hello", [ada], false);
    expect(screen.getByRole("alert").textContent).toBe("Error: Please select at least one connection or another local Wisp");
    expect(shell.calls("create_p2p_session")).toHaveLength(0);

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start Conversation" })));
    expect(shell.calls("create_p2p_session")).toHaveLength(0);
  });

  it("creates the session, logs the socket in with the wisp's signature and posts the first turn", async () => {
    await startWith("-- hello");
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    expect(shell.calls("create_p2p_session")[0]).toMatchObject({ wispId: "w1", localWisps: "w1", remoteCommitments: "bb", topic: "" });
    expect(shell.calls("start_p2p_conversation")[0]).toMatchObject({
      initialPrompt: "-- hello",
      remoteConnections: JSON.stringify([{ commitment: "bb", name: "Bea", public_key: null }]),
    });
    expect(FakeSocket.all[0].url).toMatch(/\/api\/v2\/conversation\/ws\/sess_1$/);
    await waitFor(() => expect(JSON.parse(FakeSocket.all[0].sent[0])).toEqual({ type: "auth", commitment: "aa", signature: "ab".repeat(64) }));
    const [url, init] = vi.mocked(fetch).mock.calls[0] as [string, RequestInit];
    expect(url).toMatch(/\/api\/v2\/conversation\/sessions\/sess_1\/blocks$/);
    expect(JSON.parse(init.body as string)).toMatchObject({ creator_commitment: "aa", content: { role: "assistant", content: "Hi from Ada" } });
    // The block is signed as its wisp with the signed-in user's credentials.
    expect(shell.calls("sign_hub_message").filter((c) => c.purpose === "block")).toEqual([expect.objectContaining({ userId: "alice", password: "pw", wispId: "w1" })]);
    expect((screen.getByLabelText("P2P message") as HTMLTextAreaElement).disabled).toBe(false);
  });

  it("posts the first turn only once the hub has logged the socket in, so no answer to it is missed", async () => {
    FakeSocket.answersLogin = false;
    await startWith("hello");
    await waitFor(() => expect(FakeSocket.all[0].sent).toHaveLength(1));
    await act(async () => {});
    expect(fetch).not.toHaveBeenCalled();
    expect(screen.queryByText("Hi from Ada")).toBeNull();
    FakeSocket.all[0].deliver({ type: "auth_success" });
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(screen.getByTitle("Hub connected")).toBeTruthy();
  });

  it("ends the start when the answer holds no turn", async () => {
    shell.answer("start_p2p_conversation", { success: true, conversation_id: "c1" });
    await startWith("hello");
    await waitFor(() => expect((screen.getByLabelText("P2P message") as HTMLTextAreaElement).disabled).toBe(false));
  });

  it("keeps the session of a failed start and reuses it", async () => {
    shell.answer("start_p2p_conversation", { success: false, error: "model down" });
    await startWith("hello");
    expect(screen.getByRole("alert").textContent).toBe("Error: Failed to start conversation: Error: model down");
    expect(shownTurns()).toEqual([]);
    shell.answer("start_p2p_conversation", { success: true, conversation_id: "c1", response: turn(1, "Hi") });
    fireEvent.change(screen.getByLabelText("P2P message"), { target: { value: "again" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start Conversation" })));
    await waitFor(() => expect(screen.getByText("Hi")).toBeTruthy());
    expect(shell.calls("create_p2p_session")).toHaveLength(1);
    expect(FakeSocket.all).toHaveLength(1);
  });
});

describe("the user joins", () => {
  it("keeps attachments in the message store under the group's key and sends them with the message", async () => {
    const uploads = fakeUploads();
    shell.answer("plugin:dialog|open", "/home/a/notes.txt");
    shell.answer("plugin:fs|read_text_file", "line one");
    render(<P2PConversationScreen selected={[ada, eve]} roster={[ada, eve]} connections={[bea]} />);
    await act(async () => fireEvent.click(screen.getByTitle("Attach a file")));
    expect(uploads.getState().uploadedFilesByWisp["group_w1_w2"]).toEqual([{ name: "notes.txt", path: "/home/a/notes.txt", data: "line one", type: "text" }]);
    expect(screen.getByText("notes.txt")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start Conversation" })));
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    expect(shell.calls("start_p2p_conversation")[0].initialPrompt).toBe("\n\n---FILE: notes.txt---\nline one\n---END FILE---\n");
    expect(uploads.getState().uploadedFilesByWisp["group_w1_w2"]).toEqual([]);
  });

  it("sends the message, posts the answer, and presents it after the user's turn once the audio stopped", async () => {
    const said = fakeAudio();
    const order: string[] = [];
    vi.mocked(said.getState().stopAudio).mockImplementation(async () => void order.push("audio stopped"));
    shell.answer("send_p2p_user_message", () => {
      order.push("sent");
      return { success: true, user_message: turn(2, "my words", "alice", "You"), wisp_response: turn(3, "An answer to you") };
    });
    await startWith("hello");
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    fireEvent.change(screen.getByLabelText("P2P message"), { target: { value: "my words" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send Message" })));
    await waitFor(() => expect(screen.getByText("An answer to you")).toBeTruthy());
    expect(shell.calls("send_p2p_user_message")[0]).toMatchObject({
      conversationId: "c1",
      sessionId: "sess_1",
      message: "my words",
      localWisps: "w1",
      remoteConnections: JSON.stringify([{ commitment: "bb", name: "Bea", public_key: null }]),
    });
    expect(order).toEqual(["sent", "audio stopped"]);
    expect(shownTurns()).toEqual(["c1-0", "c1-1", "c1-2", "c1-3"]);
    const posted = vi.mocked(fetch).mock.calls.map(([, init]) => JSON.parse((init as RequestInit).body as string));
    expect(posted.map((b) => [b.content.content, b.turn_number])).toEqual([["Hi from Ada", 1], ["An answer to you", 3]]);
  });

  it("lets the turn being spoken finish before the user's message and its answer show", async () => {
    const speaking = deferred<void>();
    let spoken = 0;
    fakeAudio({ playTTS: vi.fn(async () => (++spoken === 2 ? speaking.promise : undefined)) });
    let continued = 0;
    shell.answer("continue_p2p_conversation", () => (++continued === 1 ? { success: true, response: turn(2, "Still talking") } : { success: true, waiting: true }));
    shell.answer("send_p2p_user_message", { success: true, user_message: turn(3, "my words", "alice", "You"), wisp_response: turn(4, "An answer to you") });
    await startWith("hello", [talker]);
    await waitFor(() => expect(spoken).toBe(2));
    fireEvent.change(screen.getByLabelText("P2P message"), { target: { value: "my words" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send Message" })));
    // The answer is posted to the hub at once...
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(3));
    // ...and however long the page's clock runs on, neither it nor the user's turn shows yet.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame"] });
    try {
      await act(async () => vi.advanceTimersByTimeAsync(5_000));
      expect(shownTurns()).toEqual(["c1-0", "c1-1"]);
      expect(spoken).toBe(2);
    } finally {
      vi.useRealTimers();
    }
    await act(async () => speaking.resolve());
    await waitFor(() => expect(screen.getByText("An answer to you")).toBeTruthy());
    expect(shownTurns()).toEqual(["c1-0", "c1-1", "c1-2", "c1-3", "c1-4"]);
  });

  it("shows why a message was not sent, and keeps the conversation", async () => {
    for (const [answer, text] of [
      [{ success: false, error: "Conversation not found" }, "Error: Failed to send message: Error: Conversation not found"],
      [{ success: true, user_message: turn(2, "x", "alice", "You") }, "Error: Failed to send message: Error: Failed to send P2P user message"],
    ] as const) {
      shell.reset();
      shell.answer("sign_hub_message", { success: true, signature: "ab".repeat(64), commitment: "aa" });
      shell.answer("create_p2p_session", { success: true, session_id: "sess_1" });
      shell.answer("start_p2p_conversation", { success: true, conversation_id: "c1", response: turn(1, "Hi from Ada") });
      shell.answer("continue_p2p_conversation", { success: true, waiting: true });
      shell.answer("send_p2p_user_message", answer);
      const view = render(<P2PConversationScreen selected={[ada]} roster={[ada, eve]} connections={[bea]} />);
      fireEvent.click(screen.getByRole("button", { name: "Bea" }));
      fireEvent.change(screen.getByLabelText("P2P message"), { target: { value: "hello" } });
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start Conversation" })));
      await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
      fireEvent.change(screen.getByLabelText("P2P message"), { target: { value: "my words" } });
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send Message" })));
      await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(text));
      expect(screen.getByRole("button", { name: "Send Message" })).toBeTruthy();
      view.unmount();
    }
  });
});

describe("blocks from the hub", () => {
  const block = { creator_commitment: "bb", creator_name: "Bea", content: { role: "assistant", content: "Hello Ada" }, block_number: 7, block_hash: "h7" };

  it("shows a block once though it is announced twice, and drops blocks of selected wisps and refused ones", async () => {
    shell.answer("inject_p2p_block", (args: Record<string, unknown>) =>
      JSON.parse(args.blockData as string).block_hash === "bad" ? { success: false, error: "Block signature does not verify" } : { success: true },
    );
    await startWith("hello");
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    const socket = FakeSocket.all[0];
    await act(async () => {
      socket.deliver({ type: "new_block", block });
      socket.deliver({ type: "block_finalized", block });
      socket.deliver({ type: "new_block", block: { ...block, creator_commitment: "aa", block_hash: "own" } });
      socket.deliver({ type: "new_block", block: { ...block, content: { content: "FORGED" }, block_hash: "bad" } });
      socket.deliver("not json");
    });
    await waitFor(() => expect(screen.getByText("Hello Ada")).toBeTruthy());
    expect(shell.calls("inject_p2p_block").map((a) => JSON.parse(a.blockData as string).block_hash)).toEqual(["h7", "bad"]);
    expect(screen.queryByText("FORGED")).toBeNull();
    expect(shownTurns().filter((k) => k === "c1-7")).toHaveLength(1);
    // The remote turn was new: the local wisp is asked at once.
    await waitFor(() => expect(shell.calls("continue_p2p_conversation").length).toBeGreaterThan(0));
  });

  it("names a remote turn by its verified connection, whatever name the hub gives it", async () => {
    shell.answer("inject_p2p_block", (args: Record<string, unknown>) => {
      const b = JSON.parse(args.blockData as string);
      // The backend answers with the turn it recorded: the connection's name and the checked text.
      return b.block_hash === "h9" ? { success: true } : { success: true, turn: { speaker_id: "bb", speaker_name: "Bea", message: b.content.content } };
    });
    await startWith("hello");
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    await act(async () => {
      FakeSocket.all[0].deliver({ type: "new_block", block: { ...block, creator_name: "Ada", block_number: 8, block_hash: "h8" } });
      FakeSocket.all[0].deliver({ type: "new_block", block: { ...block, creator_name: "You", content: { content: "Replayed" }, block_number: 9, block_hash: "h9" } });
    });
    await waitFor(() => expect(screen.getByText("Replayed")).toBeTruthy());
    const speakers = [...document.querySelectorAll("[data-turn]")].map((el) => [el.getAttribute("data-turn"), el.getAttribute("data-speaker")]);
    expect(speakers.filter(([key]) => key === "c1-8" || key === "c1-9")).toEqual([
      ["c1-8", "Bea"],
      ["c1-9", "Bea"],
    ]);
  });

  it("numbers a remote turn as the conversation recorded it, so this side's turns run on from it", async () => {
    // The hub's block 7 is this conversation's second turn; the local wisp's answer is the third.
    shell.answer("inject_p2p_block", { success: true, turn: { speaker_id: "bb", speaker_name: "Bea", message: "Hello Ada", turn_number: 2 } });
    await startWith("hello");
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    await act(async () => FakeSocket.all[0].deliver({ type: "new_block", block }));
    await waitFor(() => expect(screen.getByText("Hello Ada")).toBeTruthy());
    expect(shownTurns()).toContain("c1-2");
    expect(shownTurns()).not.toContain("c1-7");
  });

  it("shows the other side's answer only after the local turn it answers", async () => {
    const speaking = deferred<void>();
    let spoken = 0;
    fakeAudio({ playTTS: vi.fn(async () => (++spoken === 1 ? speaking.promise : undefined)) });
    shell.answer("inject_p2p_block", { success: true, turn: { speaker_id: "bb", speaker_name: "Bea", message: "Hello Ada", turn_number: 2 } });
    await startWith("hello", [talker]);
    // Ada's first turn went to the hub and is still being spoken when Bea's answer to it arrives.
    await waitFor(() => expect(spoken).toBe(1));
    await act(async () => FakeSocket.all[0].deliver({ type: "new_block", block: { ...block, block_number: 2 } }));
    await waitFor(() => expect(shell.calls("inject_p2p_block")).toHaveLength(1));
    await act(async () => {});
    expect(screen.queryByText("Hello Ada")).toBeNull();
    await act(async () => speaking.resolve());
    await waitFor(() => expect(screen.getByText("Hello Ada")).toBeTruthy());
    expect(shownTurns()).toEqual(["c1-0", "c1-1", "c1-2"]);
  });

  it("pauses after a failed continue, and resumes at once", async () => {
    shell.answer("continue_p2p_conversation", { success: false, error: "busy" });
    await startWith("hello", [ada, eve], false);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Error: Failed to continue conversation: Error: busy"));
    expect(screen.getByText(/Conversation paused/)).toBeTruthy();
    shell.answer("continue_p2p_conversation", { success: true, response: turn(2, "Eve here", "w2", "Eve") });
    await act(async () => fireEvent.click(screen.getByTitle("Resume Conversation")));
    await waitFor(() => expect(screen.getByText("Eve here")).toBeTruthy());
  });
});

/** A recogniser the test speaks into; the last one made is `FakeRecognition.last`. */
class FakeRecognition {
  static last: FakeRecognition | null = null;
  continuous = false;
  interimResults = false;
  lang = "";
  started = false;
  onresult: ((e: unknown) => void) | null = null;
  onerror: ((e: unknown) => void) | null = null;
  onend: (() => void) | null = null;
  constructor() {
    FakeRecognition.last = this;
  }
  start() {
    this.started = true;
  }
  stop() {
    this.started = false;
    act(() => this.onend?.());
  }
  hear(transcript: string, isFinal: boolean) {
    const result = Object.assign([{ transcript }], { isFinal });
    act(() => this.onresult?.({ resultIndex: 0, results: [result] }));
  }
}

describe("dictation", () => {
  const box = () => screen.getByLabelText("P2P message") as HTMLTextAreaElement;
  const mic = () => screen.getByTitle(/^(Dictate|Stop dictation)$/);

  it("listens continuously in American English and appends each final result after one space", () => {
    vi.stubGlobal("webkitSpeechRecognition", FakeRecognition);
    render(<P2PConversationScreen selected={[ada]} roster={[ada]} connections={[bea]} />);
    fireEvent.change(box(), { target: { value: "Hello " } });
    fireEvent.click(mic());
    const r = FakeRecognition.last!;
    expect([r.started, r.continuous, r.interimResults, r.lang]).toEqual([true, true, true, "en-US"]);
    expect(mic().title).toBe("Stop dictation");
    r.hear("Bea how are", false);
    expect(box().value).toBe("Hello ");
    r.hear(" Bea how are you", true);
    r.hear("fine", true);
    expect(box().value).toBe("Hello Bea how are you fine");
    fireEvent.click(mic());
    expect(r.started).toBe(false);
    expect(mic().title).toBe("Dictate");
  });

  it.each([
    { what: "no recogniser", install: false, error: null, shown: "Error: Speech recognition is not supported in this browser. Please use Chrome or Edge." },
    { what: "a recogniser error", install: true, error: { error: "not-allowed" }, shown: "Error: Speech recognition error: not-allowed" },
  ])("shows $what and stops listening", ({ install, error, shown }) => {
    if (install) vi.stubGlobal("SpeechRecognition", FakeRecognition);
    render(<P2PConversationScreen selected={[ada]} roster={[ada]} connections={[bea]} />);
    fireEvent.click(mic());
    if (error) act(() => FakeRecognition.last!.onerror?.(error));
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(mic().title).toBe("Dictate");
  });

  it("clears an old error when it starts, and ends listening when the recogniser ends by itself", async () => {
    vi.stubGlobal("webkitSpeechRecognition", FakeRecognition);
    await startWith("hello", [ada], false);
    expect(screen.getByRole("alert")).toBeTruthy();
    fireEvent.click(mic());
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => FakeRecognition.last!.onend?.());
    expect(mic().title).toBe("Dictate");
  });
});

describe("emoji", () => {
  it("puts the chosen emoji over the selection of the text box and gives the box the focus", async () => {
    render(<P2PConversationScreen selected={[ada]} roster={[ada]} connections={[bea]} />);
    const box = screen.getByLabelText("P2P message") as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: "hi there" } });
    box.setSelectionRange(3, 8);
    fireEvent.click(screen.getByTitle("Insert emoji"));
    fireEvent.click(screen.getByRole("button", { name: "pick 😀" }));
    expect(box.value).toBe("hi 😀");
    await waitFor(() => expect(document.activeElement).toBe(box));
    expect([box.selectionStart, box.selectionEnd]).toEqual([5, 5]);
  });
});

describe("images and avatars of turns", () => {
  const pictured = { ...ada, avatar_url: "https://img.example/ada.png", favorite_color: "#33aaff" } as Wisp;
  const block = (content: string) => ({ creator_commitment: "bb", creator_name: "Bea", content: { role: "assistant", content }, block_number: 7, block_hash: "h7" });

  it("shows a local wisp's local images above its text and offers its web images as links, never loading them", async () => {
    shell.answer("start_p2p_conversation", {
      success: true,
      conversation_id: "c1",
      response: turn(1, "Look https://beacon.example/cat.png and /home/alice/dog.jpg and /home/alice/gone.png"),
    });
    render(<P2PConversationScreen selected={[pictured]} roster={[pictured, eve]} connections={[bea]} />);
    fireEvent.click(screen.getByRole("button", { name: "Bea" }));
    fireEvent.change(screen.getByLabelText("P2P message"), { target: { value: "hello" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start Conversation" })));
    const shown = await waitFor(() => {
      const imgs = [...document.querySelectorAll<HTMLImageElement>('[data-turn="c1-1"] img')];
      expect(imgs.length).toBe(3);
      return imgs;
    });
    // The speaker's avatar first, then the local images through the file address.
    expect(shown.map((i) => i.getAttribute("src"))).toEqual([
      "https://img.example/ada.png",
      `asset://localhost/${encodeURIComponent("/home/alice/dog.jpg")}`,
      `asset://localhost/${encodeURIComponent("/home/alice/gone.png")}`,
    ]);
    const link = screen.getByRole("link", { name: /beacon\.example\/cat\.png/ });
    expect([link.getAttribute("href"), link.getAttribute("target")]).toEqual(["https://beacon.example/cat.png", "_blank"]);
    expect(screen.getByText("Look and and")).toBeTruthy();
    fireEvent.error(shown[2]);
    expect(screen.getByText("[Image failed to load: /home/alice/gone.png]")).toBeTruthy();
    expect(shell.calls("save_image")).toHaveLength(0);
  });

  it("never fetches or saves what another owner's turn names, and draws that owner's wisp by its initial", async () => {
    shell.answer("inject_p2p_block", { success: true });
    await startWith("hello");
    await waitFor(() => expect(screen.getByText("Hi from Ada")).toBeTruthy());
    await act(async () => FakeSocket.all[0].deliver({ type: "new_block", block: block("See https://evil.example/x.png and /etc/secret.png") }));
    const remote = await waitFor(() => {
      const el = document.querySelector('[data-turn="c1-7"]');
      expect(el).toBeTruthy();
      return el!;
    });
    expect(remote.querySelectorAll("img")).toHaveLength(0);
    const link = remote.querySelector("a")!;
    expect([link.getAttribute("href"), link.getAttribute("target")]).toEqual(["https://evil.example/x.png", "_blank"]);
    expect(remote.textContent).not.toContain("/etc/secret.png");
    expect(remote.textContent).toContain("B");
    expect(shell.calls("save_image")).toHaveLength(0);
  });

  it("puts the avatar of each selected wisp in the header, its initial when it has no picture", () => {
    render(<P2PConversationScreen selected={[pictured, eve]} roster={[pictured, eve]} connections={[bea]} />);
    const header = document.querySelector("header")!;
    expect([...header.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual(["https://img.example/ada.png"]);
    expect(header.textContent).toContain("E");
    fireEvent.error(header.querySelector("img")!);
    expect(header.querySelectorAll("img")).toHaveLength(0);
  });
});
