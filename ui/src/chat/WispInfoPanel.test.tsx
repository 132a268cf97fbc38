import { render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { create } from "zustand";
import { voiceLibrary, type VoiceLibraryView } from "../shell/wispServices";
import { WispInfoPanel } from "./WispInfoPanel";

describe("the conversation header", () => {
  const wisp = {
    wisp_id: "0123456789abcdef",
    name: "Ada",
    favorite_color: "#ff8800",
    ai_model: "gpt-4o",
    voice_model: "kokoro:af_sky",
    creator: "alice",
    home_blockchain: "bitcoincash",
    birth_timestamp: 1_700_000_000,
  } as Wisp;
  const field = (label: string) => screen.getByLabelText(label).textContent;

  beforeEach(() => {
    fakeSession({ dataDir: "/data" });
  });

  it("shows who the wisp is, and the model a tool switched to", () => {
    render(<WispInfoPanel wisp={wisp} currentModel="gpt-4o-mini" />);
    expect(field("Model")).toBe("🤖 GPT-4o Mini");
    expect(field("Wisp ID")).toBe("🆔 01234567");
    expect(field("Voice")).toBe("🎤 Sky");
    expect(field("Creator")).toBe("👤 alice");
    expect(field("Blockchain")).toContain("Bitcoin Cash");
    expect(field("Born")).toBe("🎂 Nov 14, 2023");
  });

  it("names a voice of the user's library by the name it was given", () => {
    voiceLibrary.provide(create<VoiceLibraryView>()(() => ({ voiceLibrary: { voice_dc11e6301e79: { name: "Grandpa", voice_type: "cloned" } } })));
    render(<WispInfoPanel wisp={{ ...wisp, voice_model: "custom:voice_dc11e6301e79" }} currentModel={null} />);
    expect(field("Voice")).toBe("🎤 Grandpa");
    voiceLibrary.provide(create<VoiceLibraryView>()(() => ({ voiceLibrary: {} })));
  });

  it("says Unknown for what the record lacks and shows a roster model change", () => {
    render(<WispInfoPanel wisp={{ ...wisp, ai_model: "o3", voice_model: null, creator: null, home_blockchain: null, birth_timestamp: null }} currentModel={null} />);
    expect(field("Model")).toBe("🤖 O3");
    expect(field("Voice")).toBe("🎤 Not set");
    expect(field("Creator")).toBe("👤 Unknown");
    expect(field("Blockchain")).toBe("⛓️ Unknown");
    expect(field("Born")).toBe("🎂 Unknown");
  });

  it("loads the picture from the wisp's chain folder when the record names none", () => {
    const { container } = render(<WispInfoPanel wisp={wisp} currentModel={null} />);
    const src = decodeURIComponent(container.querySelector("img")?.getAttribute("src") ?? "");
    expect(src).toBe("asset://localhost//data/users/alice/wisps/Ada_0123456789abcdef/chain/0123456789abcdef_avatar.png");
  });
});
