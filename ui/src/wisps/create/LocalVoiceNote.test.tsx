import { render, screen, waitFor } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";
import { fakeSession } from "../../test/fakePorts";
import { shell } from "../../test/fakeShell";
import { LocalVoiceNote } from "./LocalVoiceNote";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

beforeEach(() => {
  shell.reset();
  fakeSession();
});

it.each([
  { when: "Kokoro missing", provider: "kokoro", arrange: () => shell.answer("check_local_tts_models", { kokoro_installed: false }), warns: true },
  { when: "a failed check", provider: "kokoro", arrange: () => shell.fail("check_local_tts_models", "locked"), warns: true },
  { when: "Kokoro installed", provider: "kokoro", arrange: () => shell.answer("check_local_tts_models", { kokoro_installed: true }), warns: false },
  { when: "a cloud voice", provider: "openai", arrange: () => shell.answer("check_local_tts_models", { kokoro_installed: false }), warns: false },
])("the Kokoro hint with $when", async ({ provider, arrange, warns }) => {
  arrange();
  render(<LocalVoiceNote provider={provider} />);
  if (warns) expect((await screen.findByRole("note")).textContent).toContain("The Kokoro voice model is not installed on this computer");
  else {
    if (provider === "kokoro") await waitFor(() => expect(shell.calls("check_local_tts_models")).toHaveLength(1));
    await Promise.resolve();
    expect(screen.queryByRole("note")).toBeNull();
  }
});
