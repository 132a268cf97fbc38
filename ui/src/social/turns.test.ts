import { describe, expect, it } from "vitest";
import type { Wisp } from "../shared/records";
import { blockKey, canonicalJson } from "./hub";
import { blockTurn, cleanTurnText, composeMessage, remoteText, speechText } from "./turns";

const wisp = (id: string, commitment: string) => ({ wisp_id: id, name: id, commitment }) as Wisp;

describe("texts of a peer-to-peer conversation", () => {
  it("leaves a selected wisp's own commitment out of the remote participants", () => {
    const connections = [
      { commitment: "aa", name: "Ann", accepted_at: "" },
      { commitment: "bb", name: "", accepted_at: "" },
    ];
    expect(JSON.parse(remoteText(["bb", "aa", "cc"], connections, [wisp("w1", "aa")]))).toEqual([
      { commitment: "bb", name: "Unknown", public_key: null },
      { commitment: "cc", name: "Unknown", public_key: null },
    ]);
  });

  it("composes files after the input", () => {
    const f = { name: "a.txt", path: "/a.txt", data: "A", type: "text" as const };
    expect(composeMessage("hi", [])).toBe("hi");
    expect(composeMessage("hi", [f])).toBe("hi\n\n\n---FILE: a.txt---\nA\n---END FILE---\n");
    expect(composeMessage("", [f])).toBe("\n\n---FILE: a.txt---\nA\n---END FILE---\n");
  });

  it.each([
    ["[Thinking: hmm] Hello", "Hello"],
    ["I think *Here's my response:* Hi there", "Hi there"],
    ["plan: greet them\nokay, hello friend!", "okay, hello friend!"],
    ["look ![pic](https://x.io/a.png) here", "look  here"],
    ["no plan here", "no plan here"],
  ])("cleans %j", (raw, clean) => expect(cleanTurnText(raw)).toBe(clean));

  it("shortens long hex words and cash addresses for speech", () => {
    expect(speechText(`tx ${"ab".repeat(16)} to bitcoincash:${"q".repeat(30)}`)).toBe(
      `tx abababab...abababab to bitcoincash:qqqqqqqq...qqqqqqqq`,
    );
  });
});

describe("blocks from the hub", () => {
  it("makes a remote turn with defaults, named by the recorded name and never by the hub's", () => {
    expect(blockTurn({ creator_commitment: "cc", creator_name: "You", content: { content: "hey" } }, "c1", {})).toMatchObject({
      speaker_id: "cc",
      speaker_name: "Remote",
      message: "hey",
      turn_number: 0,
      conversation_id: "c1",
    });
  });

  it("keys a block the same however often it is announced", () => {
    const block = { block_hash: "h1", block_number: 3, session_id: "s" };
    expect(blockKey(block)).toBe(blockKey({ ...block }));
    expect(blockKey({ block_number: 3, session_id: "s" })).toBe("n:s:3");
    expect(blockKey({})).toBeNull();
  });

  it("hashes content in the backend's canonical form", () => {
    expect(canonicalJson({ role: "assistant", content: "é \"q\"" })).toBe('{"content":"é \\"q\\"","role":"assistant"}');
  });
});
