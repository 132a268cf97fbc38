import { act, fireEvent, render, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { TAB_START, useTabStore } from "../shell/tabs/tabStore";
import { fakeChainStateCache, fakeRoster, fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { VisualizerController } from "./VisualizerController";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const NOVA = { wisp_id: "w1", name: "Nova", favorite_color: "#3366ff" } as Wisp;

beforeEach(() => {
  shell.reset();
  fakeSession();
  fakeRoster([NOVA]);
  useTabStore.setState({ ...TAB_START(), selectionByTab: { ...TAB_START().selectionByTab, dashboard: ["w1"] } });
  vi.stubGlobal("requestAnimationFrame", () => 0);
});

describe("saving the visualizer settings of the wisp selected in Chat", () => {
  it.each([
    ["the toggle asked for from the visualizer window", () => shell.fire("visualizer-toggle-request", null), { enabled: true }],
    ["the V key", () => fireEvent.keyDown(window, { key: "V" }), { enabled: true }],
    ["a waveform key", () => fireEvent.keyDown(window, { key: "3" }), { waveform_style: 3 }],
  ])("by %s renews the wisp's chain state once saved", async (_, trigger, changed) => {
    const cache = fakeChainStateCache();
    shell.answer("get_visualizer_settings", { enabled: false, waveform_style: 1 });
    shell.answer("save_visualizer_settings", { success: true });
    render(<VisualizerController />);
    await waitFor(() => expect(shell.calls("get_visualizer_settings")).toHaveLength(1));
    await waitFor(() => expect(shell.listening("visualizer-toggle-request")).toBe(1));
    await act(async () => trigger());
    await waitFor(() => expect(cache.loadChainState).toHaveBeenCalledWith("w1", true));
    const [saved] = shell.calls("save_visualizer_settings");
    expect(saved.wispId).toBe("w1");
    expect(JSON.parse(saved.settings as string)).toMatchObject(changed);
    expect(cache.invalidateCache).toHaveBeenCalledWith("w1");
  });

  it("a failed save renews nothing", async () => {
    const cache = fakeChainStateCache();
    vi.spyOn(console, "error").mockImplementation(() => {});
    shell.answer("get_visualizer_settings", { enabled: false });
    shell.fail("save_visualizer_settings", "disk full");
    render(<VisualizerController />);
    await waitFor(() => expect(shell.listening("visualizer-toggle-request")).toBe(1));
    await act(async () => shell.fire("visualizer-toggle-request", null));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith("Failed to save visualizer settings:", "disk full"));
    expect(cache.loadChainState).not.toHaveBeenCalled();
  });
});
