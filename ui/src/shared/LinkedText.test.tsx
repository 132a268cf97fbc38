import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { LinkedText } from "./LinkedText";

const links = (text: string) =>
  [...render(<LinkedText text={text} />).container.querySelectorAll("a")].map((a) => [a.getAttribute("href"), a.textContent, a.getAttribute("target")]);

describe("LinkedText", () => {
  it.each([
    ["no address", "just words", []],
    ["an address in brackets, the bracket left out", "see (https://a.example/p)", [["https://a.example/p", "https://a.example/p", "_blank"]]],
    ["two addresses", "http://a.b and https://c.d/e", [["http://a.b", "http://a.b", "_blank"], ["https://c.d/e", "https://c.d/e", "_blank"]]],
    ["a long address, its label cut", `go https://example.com/${"x".repeat(50)}`, [[`https://example.com/${"x".repeat(50)}`, `https://example.com/${"x".repeat(20)}...`, "_blank"]]],
  ])("%s", (_, text, expected) => {
    expect(links(text)).toEqual(expected);
  });

  it.each([
    ["a summary heading", "📋 *Last session summary:*\n\nWe met.", "📋 <em>Last session summary:</em>\n\nWe met."],
    ["an interrupted reply", "I was say\n\n*[interrupted]*", "I was say\n\n<em>[interrupted]</em>"],
    ["bold beside emphasis", "**Image 1:** a *cat*", "<strong>Image 1:</strong> a <em>cat</em>"],
    ["arithmetic and a lone star", "2 * 3 * 4 and *", "2 * 3 * 4 and *"],
  ])("draws the marks of %s", (_, text, html) => {
    expect(render(<LinkedText text={text} />).container.innerHTML).toBe(html);
  });

  it("keeps every word of the text around the links", () => {
    expect(render(<LinkedText text="a https://x.y b" />).container.textContent).toBe("a https://x.y b");
  });
});
