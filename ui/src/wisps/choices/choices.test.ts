import { describe, expect, it } from "vitest";
import { nameInitial } from "../../shared/wispInitial";
import { wizardVoiceGroups } from "../create/wizardChoices";
import { cardModelLabel, detectProvider, listModelLabel } from "./modelTables";
import { cardVoiceLabel, cardVoices, genderMark, listVoiceLabel, voiceProviderOf, voiceProviders } from "./voiceTables";

describe("provider of a model name", () => {
  it.each([
    ["claude-opus-46", "venice"], ["claude-sonnet-46", "venice"], ["openai-gpt-54", "venice"], ["venice/anything", "venice"],
    ["nanogpt/gpt-4o", "nanogpt"], ["o3", "openai"], ["gpt-4o", "openai"], ["llama3.3:70b", "ollama"], ["llama3.2", "openai"],
    ["deepseek-v3.2", "deepseek"], ["sonar-pro", "perplexity"], ["gemini-2.5-pro", "google"], ["claude-x", "anthropic"], ["", "openai"],
  ])("%s → %s", (model, provider) => expect(detectProvider(model)).toBe(provider));
});

describe("model labels", () => {
  it.each([
    ["o3", "O3 (Reasoning)", "O3"],
    ["claude-opus-5-1-20270101", "Claude Opus 5.1", "claude-opus-5-1-20270101"],
    ["claude-next", "Claude Next", "claude-next"],
    ["gpt-9-turbo", "GPT-9-TURBO", "gpt-9-turbo"],
    ["gemini-9-ultra", "Gemini 9 Ultra", "gemini-9-ultra"],
    ["llama3.1:8b", "llama3.1:8b", "Llama3.1 8b"],
    ["sonar", "Sonar", "Sonar (Fast)"],
    ["dolphin-2.9.3-mistral-7b", "dolphin-2.9.3-mistral-7b", "Venice Uncensored"],
  ])("%s: card %s, list row %s", (model, card, row) => {
    expect(cardModelLabel(model)).toBe(card);
    expect(listModelLabel(model)).toBe(row);
  });
});

describe("voice labels", () => {
  const library = { v1: { name: "Grandpa", voice_type: "cloned" } };
  it.each([
    ["kokoro:af_heart", "Kokoro: Heart"],
    ["kokoro:af_nova", "Kokoro: Nova"],
    ["openai:alloy", "OpenAI: Alloy"],
    ["google:en-US-Neural2-A", "Google: en-US-Neural2-A"],
    ["qwen3:Ono_Anna", "Qwen3: Ono Anna"],
    ["custom:v1", "✨ Grandpa"],
    ["custom:gone", "✨ Custom voice"],
    ["plainvoice", "Plainvoice"],
    ["", "None"],
  ])("%s shows as %s on the card and in the list row", (voice, shown) => {
    expect(cardVoiceLabel(voice, library)).toBe(shown);
    expect(listVoiceLabel(voice, library)).toBe(shown);
  });

  it.each([
    ["gemini:puck", " (male)"], ["kokoro:bf_emma", " (female)"], ["kokoro:am_adam", " (male)"], ["openai:alloy", " (female)"],
    ["google:Neural2-A", " (male)"], ["elevenlabs:default", ""], ["x", ""],
  ])("gender mark of %s is %j", (voice, mark) => expect(genderMark(voice)).toBe(mark));

  it("lists marked voices, custom ones by name and type; ElevenLabs unmarked", () => {
    expect(cardVoices("gemini", {})[19]).toEqual({ value: "gemini:puck", label: "Puck (male)" });
    expect(cardVoices("elevenlabs", {})).toEqual([{ value: "elevenlabs:default", label: "Default" }]);
    expect(cardVoices("custom", library)).toEqual([{ value: "custom:v1", label: "Grandpa (cloned)" }]);
    expect(cardVoices("google", {})).toHaveLength(33);
  });

  it("custom voices lead the providers only while the library holds one", () => {
    expect(voiceProviders({})[0].name).toBe("Kokoro (local)");
    expect(voiceProviders(library)[0]).toEqual({ key: "custom", name: "Custom Voices (local)", defaultVoice: "custom:v1" });
  });

  it("a stored voice without a colon opens the editor on OpenAI", () => {
    expect(voiceProviderOf("alloy")).toBe("openai");
    expect(voiceProviderOf("kokoro:af_heart")).toBe("kokoro");
  });

  it("the wizard's google voices carry their gender by family and letter", () => {
    const neural = wizardVoiceGroups("google", {})[0].voices[0];
    expect(neural).toEqual({ value: "google:en-US-Neural2-A", label: "Neural2-A (male)" });
  });
});

describe("a name's initial", () => {
  it.each([
    ["nova", "N"], ["🦊 Fox", "🦊"], ["👩‍👩‍👧 family", "👩‍👩‍👧"], ["e\u0301clair", "E\u0301"], ["  ", "?"], ["ßeta", "SS"],
  ])("%j → %j", (name, initial) => expect(nameInitial(name)).toBe(initial));
});
