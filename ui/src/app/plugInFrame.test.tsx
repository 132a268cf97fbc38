import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";
import { useChainStateStore } from "../chat/ChainStateProvider";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { VoiceLibraryProvider } from "../voice/VoiceLibraryContext";
import { VoiceEditor } from "../wisps/card/editors";
import { useChainStateAccess } from "../shell/frame/chainState";
import "./plugInFrame";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

beforeEach(() => {
  shell.reset();
  fakeSession();
});

it("a settings change renews the chain state the chat header and the system state read", async () => {
  let model = "gpt-4o";
  shell.answer("get_context_preview", () => ({ success: true, active_context: { settings: { ai_model: model } }, short_term_memory: {}, content_hash: model }));
  await useChainStateStore.getState().loadChainState("w1");
  model = "gpt-4o-mini";
  const access = useChainStateAccess();
  access.invalidateCache("w1");
  expect(useChainStateStore.getState().getChainState("w1")).toBeNull();
  await access.loadChainState("w1", true);
  expect(useChainStateStore.getState().getChainState("w1")?.active_context).toEqual({ settings: { ai_model: "gpt-4o-mini" } });
  expect(shell.calls("get_context_preview")).toHaveLength(2);
});

it("a voice in the user's library is offered in the wisp card's voice list", async () => {
  shell.answer("get_voice_library", { success: true, voice_library: { voice_1: { name: "Me", voice_type: "cloned", language: "en" } } });
  render(
    <VoiceLibraryProvider>
      <VoiceEditor value="espeak" save={async () => {}} />
    </VoiceLibraryProvider>,
  );
  await waitFor(() => expect(shell.calls("get_voice_library")).toEqual([{ userId: "alice" }]));
  fireEvent.click(screen.getByTitle("Edit voice"));
  fireEvent.click(await screen.findByText("Custom Voices (local)"));
  expect(await screen.findByText("Me (cloned)")).toBeTruthy();
});
