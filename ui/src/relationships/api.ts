// The relationships' commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

export const relationshipsApi = defineApi((call) => ({
  relationships: (wispId: string) => call.optionallySigned("get_wisp_relationships", { wispId }),
  timeline: (wispId: string, entityId: string) => call.optionallySigned("get_relationship_timeline", { wispId, entityId }),
  clearanceProfiles: (wispId: string) => call.user("get_clearance_profiles", { wispId }),
  traitDefinitions: (wispId: string) => call.user("get_trait_definitions", { wispId }),
  hideTrait: (wispId: string, entityId: string, trait: string) => call.signed("set_trait_override", { wispId, entityId, trait, visible: false }),
  setClearance: (wispId: string, entityId: string, clearance: { profile: string; fieldGrants?: string[]; fieldDenials?: string[] }) =>
    call.signed("set_relationship_clearance", { wispId, entityId, ...clearance }),
  difficulty: () => call.user("get_relationship_difficulty", {}),
  difficultyPresets: () => call.plain("get_difficulty_presets"),
  setDifficulty: (difficulty: string) => call.user("set_relationship_difficulty", { difficulty }),
  trustPersonality: (wispId: string) => call.signed("get_trust_personality", { wispId }),
  setTrustPersonality: (wispId: string, trustProfile: string) => call.user("update_trust_personality", { wispId, trustProfile }),
}));

export const useRelationshipsApi = relationshipsApi.use;
