import { describe, expect, it } from "vitest";
import { voiceDisplayName, voiceEngineName } from "./voiceDisplayName";

const LIBRARY = { voice_dc11e6301e79: { name: "Grandpa" } };

describe("a voice as people read it", () => {
  it.each([
    // library voices, by the name they were given; never by their id
    ["custom:voice_dc11e6301e79", "Grandpa", ""],
    ["voice_dc11e6301e79", "Grandpa", ""],
    ["custom:voice_0000aaaa1111", "Custom voice", ""],
    ["custom:", "Custom voice", ""],
    // built-in voices
    ["kokoro:af_nova", "Nova", "Kokoro"],
    ["af_heart", "Heart", "Kokoro"],
    ["kokoro:bm_fable", "Fable", "Kokoro"],
    ["qwen3:Ono_Anna", "Ono Anna", "Qwen3"],
    ["openai:alloy", "Alloy", "OpenAI"],
    ["gemini:puck:extra", "Puck", "Gemini"],
    ["google:en-US-Neural2-A", "en-US-Neural2-A", "Google"],
    ["elevenlabs:default", "Default", "ElevenLabs"],
    ["espeak", "Espeak", ""],
    ["nova", "Nova", ""],
    ["xx_name", "Xx name", ""],
    // none
    ["", "", ""],
    ["  ", "", ""],
    [null, "", ""],
    [42, "", ""],
  ])("%j reads %j (engine %j)", (voice, name, engine) => {
    expect(voiceDisplayName(voice, LIBRARY)).toBe(name);
    expect(voiceEngineName(voice)).toBe(engine);
  });

  it("names a library voice only from the library it is given", () => {
    expect(voiceDisplayName("custom:voice_dc11e6301e79")).toBe("Custom voice");
    expect(voiceDisplayName("custom:toString", {})).toBe("Custom voice");
  });
});
