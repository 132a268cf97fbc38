import { describe, expect, it } from "vitest";
import { poolGroups } from "./SystemStatePanel";
import { balanceText, covers, duration, matchPercent, modeLabel, tokenBadge, tokenCost, voiceLabel } from "./format";

describe("the Blocks tab's readings", () => {
  it.each([
    [0.873, 87],
    [87.3, 87],
    [250, 100],
    [0, 0],
  ])("a relevance of %s reads as %s %% match", (score, percent) => expect(matchPercent(score)).toBe(percent));

  it.each([
    [0, "0 BCH"],
    [undefined, "0 BCH"],
    [5000, "5000 sats"],
    [12345678, "0.12345678 BCH"],
  ])("a balance of %s satoshis reads %s", (sats, shown) => expect(balanceText(sats)).toBe(shown));

  it("the token badge counts in thousands and gives its share of the window", () => {
    expect(tokenBadge(1530, 200000)).toEqual({ label: "~1.5K tokens", tooltip: "0.8% of 200K context window", level: "low" });
    expect(tokenBadge(950, null).label).toBe("~950 tokens");
    expect(tokenBadge(50000, null).level).toBe("mid");
    expect(tokenBadge(90000, 128000).level).toBe("high");
  });

  it.each([
    [null, "Manual"],
    [{ model_mode: "REVOLVER" }, "Revolver"],
    [{ revolver_mode_enabled: true, autonomous_mode_enabled: true }, "Revolver"],
    [{ autonomous_mode_enabled: true }, "Autonomous"],
    [{ model_locked: true }, "Manual"],
    [{}, "Auto"],
  ])("settings %j have the mode label %s", (settings, label) => expect(modeLabel(settings)).toBe(label));

  it("estimates a block's cost from the price table only", () => {
    expect(tokenCost("gpt-4o", 1000, 500)).toEqual({ usd: "0.00750000", bch: (0.0075 / 350).toFixed(8) });
    expect(tokenCost("gemini-2.0-flash-exp", 123456, 654321)).toEqual({ usd: "0.00000000", bch: "0.00000000" });
    expect(tokenCost("some-local-model", 1000, 500)).toBeNull();
    expect(tokenCost("toString", 1000, 500)).toBeNull();
    expect(tokenCost("gpt-4o", "1000", 500)).toBeNull();
  });

  it.each([
    [3725, "1h 2m 5s"],
    [59, "59s"],
    [180, "3m 0s"],
  ])("a game of %s seconds lasted %s", (seconds, shown) => expect(duration(seconds)).toBe(shown));

  it("says which blocks a summary covers", () => {
    expect(covers([12, 15, 13])).toBe("Blocks #12-15");
    expect(covers([7])).toBe("Block #7");
    expect(covers(undefined)).toBe("Unknown");
  });

  it.each([
    [undefined, "None"],
    ["openai:alloy", "OpenAI - Alloy"],
    ["kokoro:af_heart", "Kokoro - Heart"],
    ["custom:voice_dc11e6301e79", "Custom voice"],
    ["nova", "Nova"],
  ])("voice %s reads %s", (voice, shown) => expect(voiceLabel(voice)).toBe(shown));

  it("groups a model pool by provider without empty entries or bare sizes", () => {
    expect(poolGroups(["openai:gpt-4o", "7b", "", "mistral-large"])).toEqual([
      { provider: "OpenAI", models: ["GPT-4o"] },
      { provider: "Other", models: ["mistral-large"] },
    ]);
  });
});
