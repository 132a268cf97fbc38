// What of a reply is shown and what is spoken.

const MARKERS = [
  "*Let's do this.*", "*Let's do this*", "*Let's roll.*", "*Let's roll*", "*Here's my response:*",
  "*Here's my response*", "*Response:*", "*Responding now:*", "*Final response:*", "my response:",
];
const IMAGE_URL = /https?:\/\/[^\s)<>"']+?\.(?:png|jpe?g|gif|webp)(?:\?[^\s)<>"']*)?/gi;
const LOCAL_IMAGE = /(?:[A-Za-z]:\\|\/)[^\s)<>"']*?\.(?:png|jpe?g|gif|webp)\b/gi;

/** The image addresses and local image paths a reply names, in order, each once. */
export function imagesIn(raw: string): string[] {
  const found = [...(raw.match(IMAGE_URL) ?? []), ...(raw.match(LOCAL_IMAGE) ?? []).filter((p) => !/^\/\//.test(p))];
  return [...new Set(found.filter((p) => !found.some((q) => q !== p && q.includes(p) && q.startsWith("http"))))];
}

/** The reply as shown: no thinking notes, no preamble before a response marker, no image addresses. */
export function cleanReply(raw: string): string {
  let text = raw.replace(/\[Thinking:[\s\S]*?\]/gi, "");
  const lower = text.toLowerCase();
  for (const marker of MARKERS) {
    const at = lower.indexOf(marker.toLowerCase());
    if (at >= 0) {
      text = text.slice(at + marker.length).trim();
      break;
    }
  }
  return dropPlan(text)
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(IMAGE_URL, "")
    .replace(LOCAL_IMAGE, "")
    .replace(/!\[[^\]]*\]/g, "")
    .replace(/\(\s*\)/g, "")
    .replace(/\n\s*\n(\s*\n)+/g, "\n\n")
    .trim();
}

const PLAN_OPENINGS = ["my plan:", "my thought process", "plan:"];
const PLANNING_LINE = /^(?:my plan:|my thought|plan:|\*self-correction|\*refining|\*let|\*\*key response|\d+\.\s*\*\*|- )/;
const SPEECH_OPENINGS = ["whoa", "okay", "hey", "so,", "oh", "hmm", "well", "alright"];

/** Some models write out their plan before the answer: the answer starts at the first line that talks to the user. */
function dropPlan(text: string): string {
  if (!PLAN_OPENINGS.some((p) => text.trimStart().toLowerCase().startsWith(p))) return text;
  const lines = text.split("\n");
  const spoken = lines.findIndex((raw) => {
    const line = raw.trim().toLowerCase();
    const planning = PLANNING_LINE.test(line) || (line.length > 1 && line.startsWith("*") && line.endsWith("*"));
    if (planning) return false;
    // Intentions ("should", "will", "need to") are still the plan talking.
    const statement = line.length > 20 && !line.includes("should") && !line.includes("will ") && !line.includes("need to");
    return statement || SPEECH_OPENINGS.some((w) => line.startsWith(w));
  });
  return spoken > 0 ? lines.slice(spoken).join("\n") : text;
}

/** What the speech engine is given: no code, emphasis as words, long hex and addresses shortened. */
export function speechText(shown: string): string {
  let text = shown
    .replace(/```[\s\S]*?```/g, "")
    .replace(/`[^`]*`/g, "")
    .replace(/\*\*\*([^*]+)\*\*\*/g, "$1")
    .replace(/\*\*([^*]+)\*\*/g, "$1")
    .replace(/__([^_]+)__/g, "$1")
    .replace(/\*([^*]+)\*/g, "$1,")
    .replace(/[0-9a-fA-F]{20,}/g, (h) => `${h.slice(0, 8)}...${h.slice(-8)}`)
    .replace(/bitcoincash:([a-z0-9]{21,})/g, (_, a: string) => `bitcoincash:${a.slice(0, 8)}...${a.slice(-8)}`)
    .replace(/\s+/g, " ")
    .trim();
  if (text.length > 4000) {
    const cut = text.lastIndexOf(" ", 4000);
    text = text.slice(0, cut > 0 ? cut : 4000);
  }
  return text;
}
