import { describe, expect, it } from "vitest";
import { composeMessage, attachmentSummary } from "./attachments";
import { groupSpeechText } from "./groupTurns";
import { cleanReply, imagesIn, speechText } from "./replyText";

describe("cleaning a reply", () => {
  it.each([
    ["thinking notes", "[thinking: a\nb] Hi", "Hi"],
    ["a response marker", "plan stuff *Here's my response:* Hello", "Hello"],
    ["image addresses", "Look ![x](https://a.b/c.png) here https://a.b/d.jpg", "Look  here"],
    ["blank runs", "a\n\n\n\nb", "a\n\nb"],
  ])("%s", (_, raw, shown) => expect(cleanReply(raw)).toBe(shown));

  it.each([
    {
      case: "numbered bold steps, then a line starting with okay",
      raw: "My plan:\n1. **Greet** the user\n2. **Answer** briefly\nokay here goes\nThe sky is blue today.",
      shown: "okay here goes\nThe sky is blue today.",
    },
    {
      case: "a plan whose lines state intentions, then a plain statement",
      raw: "plan: I should greet them and I will be brief\nI need to keep it short today please\nThe weather in Lisbon is sunny.",
      shown: "The weather in Lisbon is sunny.",
    },
    {
      case: "bullets, starred asides and a key-response heading",
      raw: "my thought process:\n- be kind\n*Let me think about this*\n*Refining the tone\n**Key response points**\n*self-correction: shorter*\nHey! Good to see you.",
      shown: "Hey! Good to see you.",
    },
    {
      case: "short lines are skipped until one speaks",
      raw: "MY PLAN: be nice\n\nshort line\nhmm, nice question",
      shown: "hmm, nice question",
    },
    {
      case: "a plan with nothing after it is kept",
      raw: "my plan:\n- greet",
      shown: "my plan:\n- greet",
    },
    {
      case: "a reply that only mentions a plan later is untouched",
      raw: "Sure thing.\nmy plan: none\nokay",
      shown: "Sure thing.\nmy plan: none\nokay",
    },
    {
      case: "a plan after a response marker",
      raw: "notes *Final response:* Plan: greet\nAlright, hello there!",
      shown: "Alright, hello there!",
    },
  ])("drops a leading plan: $case", ({ raw, shown }) => expect(cleanReply(raw)).toBe(shown));

  it("finds image addresses and local paths once each", () => {
    expect(imagesIn("a https://x.y/p.png b /home/u/i.jpg https://x.y/p.png")).toEqual(["https://x.y/p.png", "/home/u/i.jpg"]);
  });
});

describe("speech text", () => {
  it.each([
    ["code", "say `x` this ```\nlong\n```", "say this"],
    ["emphasis", "**bold** and *soft* words", "bold and soft, words"],
    ["long hex", `tx ${"a".repeat(64)}`, "tx aaaaaaaa...aaaaaaaa"],
  ])("%s", (_, shown, spoken) => expect(speechText(shown)).toBe(spoken));

  it("cuts at a space before 4000 characters", () => {
    expect(speechText("word ".repeat(2000)).length).toBeLessThanOrEqual(4000);
  });

  // A single chat shortens a cash address; a group turn reads it out whole, but long hex still not.
  const address = "bitcoincash:qpm2qsznhks23z7629mms6s4cwef74vcwvy22gdx6a";
  it.each([
    ["single chat", speechText, `pay bitcoincash:qpm2qszn...y22gdx6a tx aaaaaaaa...aaaaaaaa`],
    ["group turn", groupSpeechText, `pay ${address} tx aaaaaaaa...aaaaaaaa`],
  ])("%s: a cash address and a hash", (_, spoken, expected) => {
    expect(spoken(`pay ${address} tx ${"a".repeat(64)}`)).toBe(expected);
  });
});

describe("attachments", () => {
  it("inlines text files, then PDFs, and counts what was attached", () => {
    const files = [
      { name: "b.pdf", path: "/b.pdf", type: "pdf" as const, data: "UERG" },
      { name: "a.txt", path: "/a.txt", type: "text" as const, data: "hello" },
      { name: "c.png", path: "/c.png", type: "image" as const, data: "data:image/png;base64,AA" },
    ];
    expect(composeMessage("see", files).text).toBe(
      'see\n\n[Attached file: a.txt]\nhello\n\n[Attached PDF: b.pdf]\n<pdf_base64 filename="b.pdf">UERG</pdf_base64>',
    );
    expect(attachmentSummary(files)).toBe("\n[1 image(s) and 2 document(s) attached]");
  });
});
