import { describe, expect, it } from "vitest";
import { cutForSpeech, imagesIn, shortenLongWords, withoutImages } from "./replyText";

describe("reply clean-up shared by the conversation screens", () => {
  const BLOB = "https://gen.blob.core.windows.net/out/abc?sig=1";

  it("takes a generated picture's blob-storage address for an image, like one ending in .png", () => {
    expect(imagesIn(`see ${BLOB} and https://x.y/p.png`)).toEqual([BLOB, "https://x.y/p.png"]);
    expect(withoutImages(`see ${BLOB} and https://x.y/p.png`)).toBe("see  and ");
  });

  it.each([
    ["a run inside a word, where runs count", `0x${"a".repeat(40)}`, false, "0xaaaaaaaa...aaaaaaaa"],
    ["a run inside a word, where only whole words count", `0x${"a".repeat(40)}`, true, `0x${"a".repeat(40)}`],
    ["a whole hex word", `tx ${"b".repeat(64)}`, true, "tx bbbbbbbb...bbbbbbbb"],
    ["a cash address in capitals, its prefix kept", `BITCOINCASH:${"Q".repeat(42)}`, true, "BITCOINCASH:QQQQQQQQ...QQQQQQQQ"],
    ["a short cash address", `bitcoincash:${"q".repeat(20)}`, false, `bitcoincash:${"q".repeat(20)}`],
  ])("shortens for speech: %s", (_, text, wholeWords, spoken) => {
    expect(shortenLongWords(text, { wholeWords })).toBe(spoken);
  });

  it.each([
    ["4000 characters stay whole", "a ".repeat(2000), "a ".repeat(2000)],
    ["a longer text is cut at its last space within the first 4000", "word ".repeat(900), `${"word ".repeat(799)}word`],
    ["a text without a space there is cut at 4000", `${"a".repeat(4000)} b`, "a".repeat(4000)],
  ])("cuts for speech: %s", (_, text, spoken) => {
    expect(cutForSpeech(text)).toBe(spoken);
  });
});
