import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { accentColorOf, inputSummary, resultSummary, ToolCallCard, toolDisplayName } from "./ToolCallCard";

describe("tool names", () => {
  it.each([
    ["web_search", "Web Search"],
    ["revolver_switch", "Revolver Switch"],
    ["browse_url", "Browse URL"],
    ["devils_advocate", "Devil's Advocate"],
    ["send_bch", "Send BCH"],
    ["my_new_tool", "my new tool"],
  ])("%s is shown as %s", (type, label) => expect(toolDisplayName(type)).toBe(label));
});

describe("accent colour", () => {
  // The card appends two digits of transparency to the colour, so anything but #rrggbb falls back.
  it.each([
    ["#00AAff", "#00AAff"],
    ["#fff", "#888888"],
    ["red", "#888888"],
    ["#12345g", "#888888"],
    ["", "#888888"],
    [null, "#888888"],
    [undefined, "#888888"],
  ])("%s gives %s", (colour, shown) => expect(accentColorOf(colour, "#888888")).toBe(shown));
});

describe("summaries", () => {
  it.each([
    ["no input", "web_search", undefined, ""],
    ["an empty object", "web_search", {}, ""],
    ["a text", "web_search", "cats", "cats"],
    ["the sections asked for", "get_system_state", { sections: ["mood", "goals"] }, "mood, goals"],
    ["a state change", "update_system_state", { path: "mood.level", value: 3 }, "mood.level = 3"],
    ["the first telling key", "web_search", { limit: 5, query: "bch price", url: "" }, "bch price"],
    ["a list under a telling key", "memory_search", { topic: ["a", "b"] }, "a, b"],
    ["a few other keys", "calculate", { a: 6, b: [7, 8] }, "a: 6, b: 7, 8"],
    ["many other keys", "calculate", { a: 1, b: 2, c: 3, d: 4 }, '{"a":1,"b":2,"c":3,"d":4}'],
  ])("input: %s", (_what, tool, input, shown) => expect(inputSummary(tool, input)).toBe(shown));

  it.each([
    ["none", null, "No result"],
    ["a text", "42", "42"],
    ["an error", { error: "timed out", result: "x" }, "Error: timed out"],
    ["the first telling key", { success: true, output: "6 * 7 = 42" }, "6 * 7 = 42"],
    ["an object under a telling key", { data: { n: 1 } }, '{\n  "n": 1\n}'],
    ["success alone", { success: true }, "Success"],
    ["failure alone", { success: false }, "Failed"],
    ["a declined call with its reason", { success: false, reason: "not needed" }, "reason: not needed"],
    ["anything else", { n: 1 }, '{\n  "n": 1\n}'],
  ])("result: %s", (_what, result, shown) => expect(resultSummary(result)).toBe(shown));
});

describe("ToolCallCard", () => {
  const open = () => fireEvent.click(screen.getByRole("button"));

  it("shows the wisp, the tool's name and turn, in the accent colour, and opens to input and result", () => {
    render(<ToolCallCard toolName="web_search" input={{ query: "cats" }} result={{ output: "many cats" }} status="completed" accentColor="#112233" label="Nova" turnNumber={3} />);
    const card = screen.getByTestId("tool-call-card");
    expect(card.textContent).toContain("Nova");
    expect(card.textContent).toContain("Web Search");
    expect(card.textContent).toContain("(Turn 3)");
    // 10 % and 30 % of the accent colour.
    expect(card.getAttribute("style")).toBe("background: #1122331a; border-color: #1122334d;");
    expect(screen.getByLabelText("Done")).toBeTruthy();
    expect(card.textContent).not.toContain("many cats");
    open();
    expect(card.textContent).toContain("Input: cats");
    expect(card.textContent).toContain("Result: many cats");
  });

  it("cannot be opened while the call runs, and pulses instead of the arrow", () => {
    render(<ToolCallCard toolName="calculate" input={{ a: 1 }} result={null} status="in_progress" accentColor="#112233" />);
    expect(screen.getByLabelText("In progress")).toBeTruthy();
    expect(screen.getByTestId("pulsing-dots")).toBeTruthy();
    open();
    expect(screen.queryByText(/Result:/)).toBeNull();
  });

  it("paints only a failed call as failed, and cuts a long result at 500 characters", () => {
    const { unmount } = render(<ToolCallCard toolName="calculate" result={{ success: false, reason: "not needed" }} status="completed" accentColor="#112233" />);
    open();
    expect(screen.getByLabelText("Done")).toBeTruthy();
    expect(screen.getByText(/reason: not needed/).className).not.toContain("text-red");
    unmount();
    render(<ToolCallCard toolName="calculate" result={"x".repeat(600)} status="failed" accentColor="#112233" />);
    open();
    expect(screen.getByLabelText("Failed")).toBeTruthy();
    const result = screen.getByText(/Result:/).parentElement as HTMLElement;
    expect(result.className).toContain("text-red");
    expect(result.textContent).toBe(`Result: ${"x".repeat(500)}...`);
  });
});
