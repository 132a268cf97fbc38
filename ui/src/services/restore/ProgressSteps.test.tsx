import { render } from "@testing-library/react";
import { expect, it } from "vitest";
import { ProgressSteps } from "./ProgressSteps";

const LABELS = { downloading: "Downloading & decrypting ", uploading: "Uploading to your Pinata backup...", done: "All done" };

it.each([
  [{ current: 2, total: 3, step: "downloading" as const, name: "Bea" }, "40", ["⬇️ Downloading & decrypting (2/3) — Bea...", "○ Uploading to your Pinata backup...", "○ All done"]],
  [{ current: 3, total: 3, step: "uploading" as const, name: "All Wisps" }, "80", ["✓ Downloading & decrypting (3/3)", "☁ Uploading to your Pinata backup... — All Wisps...", "○ All done"]],
  [{ current: 3, total: 3, step: "done" as const }, "100", ["✓ Downloading & decrypting (3/3)", "✓ Uploading to your Pinata backup...", "✅ All done"]],
])("ticks finished steps and names the wisp of the current one (%#)", (progress, percent, lines) => {
  const { container } = render(<ProgressSteps progress={progress} labels={LABELS} />);
  expect(container.querySelector("[role=progressbar]")?.getAttribute("aria-valuenow")).toBe(percent);
  expect([...container.querySelectorAll("li")].map((li) => li.textContent)).toEqual(lines);
});
