import { render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { voiceName } from "./voiceName";
import { WispInfoPanel } from "./WispInfoPanel";

describe("a voice's name in a conversation", () => {
  it.each([
    [null, "Not set"],
    ["", "Not set"],
    ["kokoro:af_bella", "Bella"],
    ["af_heart", "Heart"],
    ["bm_fable", "Fable"],
    ["xx_name", "Xx_name"],
    ["openai:alloy", "Alloy"],
    ["gemini:puck:extra", "Puck"],
  ])("%s reads %s", (voice, name) => expect(voiceName(voice)).toBe(name));
});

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
