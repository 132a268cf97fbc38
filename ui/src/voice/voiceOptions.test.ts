import { describe, expect, it } from "vitest";
import { formatBytes } from "../shared/formatBytes";
import { formatEta, recognitionLocale } from "./voiceOptions";
import { statusLabel } from "./Wsl2TtsPanel";

describe("voice settings figures", () => {
  it.each([
    [0, "0 B"],
    [1536, "1.5 KB"],
    [3.5 * 1024 ** 3, "3.5 GB"],
    [5 * 1024 ** 4, "5120.0 GB"],
  ])("formatBytes(%s)", (n, text) => expect(formatBytes(n)).toBe(text));

  it.each([
    [125, "2m 5s left"],
    [45.4, "45s left"],
  ])("formatEta(%s)", (s, text) => expect(formatEta(s)).toBe(text));

  it("records in the language's locale, English otherwise", () => {
    expect([recognitionLocale("pt"), recognitionLocale("xx")]).toEqual(["pt-BR", "en-US"]);
  });

  it.each([
    [null, false, "Loading..."],
    [{ wsl2_installed: true, ubuntu_installed: false }, false, "Setup Required"],
    [{ wsl2_installed: true, ubuntu_installed: true, setup_complete: true, server_ready: true }, false, "Ready"],
    [{ wsl2_installed: true, ubuntu_installed: true, setup_complete: true }, true, "Starting..."],
    [{ wsl2_installed: true, ubuntu_installed: true, setup_complete: true }, false, "Stopped"],
    [{ wsl2_installed: true, ubuntu_installed: true }, false, "Ready to Install"],
  ])("WSL2 label of %j", (status, starting, label) => expect(statusLabel(status, starting)).toBe(label));
});
