// The skills' commands, with the signed-in user's id filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

export const skillsApi = defineApi((call) => ({
  skills: (wispId: string) => call.user("get_wisp_skills", { wispId }),
  saveSkills: (wispId: string, skillsJson: string) => call.user("save_wisp_skills", { wispId, skillsJson }),
  unlockSkill: (wispId: string, skillId: string) => call.user("unlock_skill", { wispId, skillId }),
}));

export const useSkillsApi = skillsApi.use;
