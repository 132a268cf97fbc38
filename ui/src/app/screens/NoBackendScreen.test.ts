import { beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { RELEASES_PAGE_URL } from "../../shell/settings";
import { openReleasesPage } from "./NoBackendScreen";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

const writeText = vi.fn(async (_text: string) => {});

beforeEach(() => {
  shell.reset();
  writeText.mockClear();
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("Download Full Version", () => {
  it("opens the releases page in the browser", async () => {
    shell.answer("open_external_url", true);
    await openReleasesPage();
    expect(shell.calls("open_external_url")).toEqual([{ url: RELEASES_PAGE_URL }]);
    expect(writeText).not.toHaveBeenCalled();
  });

  it("copies the address when the page cannot be opened", async () => {
    shell.fail("open_external_url", "Failed to open URL: no handler");
    await openReleasesPage();
    expect(writeText).toHaveBeenCalledWith(RELEASES_PAGE_URL);
  });

  it("a clipboard that refuses too is logged, not thrown", async () => {
    shell.fail("open_external_url", "Failed to open URL: no handler");
    writeText.mockRejectedValueOnce(new Error("denied"));
    await expect(openReleasesPage()).resolves.toBeUndefined();
  });
});
