// Loading a wisp's skills for the screen: seed the default tree when nothing is stored, open any
// sun stored locked. Any failure on the way (the read or a save) is logged and the default tree
// is shown, unstored, so the screen never shows a list that differs from what is stored.
import { createDefaultSkills, type Skill } from "./catalogue";

export interface SkillsBackend {
  get(): Promise<{ success: boolean; skills: unknown[] | null } | null>;
  save(skillsJson: string): Promise<unknown>;
}

export const skillsDocument = (skills: Skill[], now = new Date()) => JSON.stringify({ skills, last_updated: now.toISOString() });

export async function loadSkills(wispId: string, backend: SkillsBackend): Promise<Skill[]> {
  let answer;
  try {
    answer = await backend.get();
  } catch (err) {
    console.error("Failed to load skills:", err);
    return createDefaultSkills(wispId);
  }
  if (!answer?.success || !answer.skills || answer.skills.length === 0) {
    const seeded = createDefaultSkills(wispId);
    try {
      await backend.save(skillsDocument(seeded));
    } catch (err) {
      // Not stored: shown all the same; the next load tries again.
      console.error("Failed to load skills:", err);
    }
    return seeded;
  }
  let repaired = false;
  const skills = (answer.skills as Skill[]).map((s) => {
    if (s && s.nodeType === "sun" && s.unlocked === false) {
      repaired = true;
      return { ...s, unlocked: true };
    }
    return s;
  });
  if (repaired) {
    try {
      await backend.save(skillsDocument(skills));
    } catch (err) {
      console.error("Failed to load skills:", err);
      return createDefaultSkills(wispId);
    }
  }
  return skills;
}

/**
 * What the screen shows for a wisp: `build` applied to its loaded list. Should anything on the way
 * fail (the load, or building from a stored list the screen cannot total or lay out), the failure
 * is logged and the default tree is built instead, unstored.
 */
export async function loadForScreen<T>(wispId: string, backend: SkillsBackend, build: (skills: Skill[]) => T): Promise<T> {
  try {
    return build(await loadSkills(wispId, backend));
  } catch (err) {
    console.error("Failed to load skills:", err);
    return build(createDefaultSkills(wispId));
  }
}
