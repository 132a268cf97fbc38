// What a model writes around its answer, cleaned off the same way in every conversation screen:
// thinking notes, a preamble before a response marker, an opening plan, images, and the long
// words that make no sense spoken.

const MARKERS = [
  "*Let's do this.*", "*Let's do this*", "*Let's roll.*", "*Let's roll*", "*Here's my response:*",
  "*Here's my response*", "*Response:*", "*Responding now:*", "*Final response:*", "my response:",
];
/** Web addresses of pictures, and any address on the blob-storage host that serves generated ones. */
const IMAGE_URL = /https?:\/\/[^\s)<>"']+?(?:\.(?:png|jpe?g|gif|webp)(?:\?[^\s)<>"']*)?|\.blob\.core\.windows\.net\/[^\s)<>"']+)/gi;
const LOCAL_IMAGE = /(?:[A-Za-z]:\\|\/)[^\s)<>"']*?\.(?:png|jpe?g|gif|webp)\b/gi;
const MARKDOWN_IMAGE = /!\[[^\]]*\]\([^)]*\)/g;

/** The image addresses and local image paths a reply names, in order, each once. */
export function imagesIn(raw: string): string[] {
  const found = [...(raw.match(IMAGE_URL) ?? []), ...(raw.match(LOCAL_IMAGE) ?? []).filter((p) => !/^\/\//.test(p))];
  return [...new Set(found.filter((p) => !found.some((q) => q !== p && q.includes(p) && q.startsWith("http"))))];
}

/** The reply without thinking notes, without what precedes a response marker, and without an opening plan; trimmed. */
export function withoutPreamble(raw: string): string {
  let text = raw.replace(/\[Thinking:[\s\S]*?\]/gi, "");
  const lower = text.toLowerCase();
  for (const marker of MARKERS) {
    const at = lower.indexOf(marker.toLowerCase());
    if (at >= 0) {
      text = text.slice(at + marker.length);
      break;
    }
  }
  return dropPlan(text.trim());
}

/** The text without markdown images, image addresses and local image paths. */
export function withoutImages(text: string): string {
  return text.replace(MARKDOWN_IMAGE, "").replace(IMAGE_URL, "").replace(LOCAL_IMAGE, "");
}

const PLAN_OPENING = /^(?:my plan:|my thought process|plan:)/i;
const PLANNING_LINE = /^(?:my plan:|my thought|plan:|\*self-correction|\*refining|\*let|\*\*key response|\d+\.\s+\*\*|- )/;
const SPEECH_OPENINGS = ["whoa", "okay", "hey", "so,", "oh", "hmm", "well", "alright"];

/** Some models write out their plan before the answer: the answer starts at the first line that talks to the user. */
function dropPlan(text: string): string {
  if (!PLAN_OPENING.test(text)) return text;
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

const shortened = (s: string) => `${s.slice(0, 8)}...${s.slice(-8)}`;

/**
 * Long hexadecimal (20 digits or more: hashes, keys) and cash addresses (more than 20 characters
 * after the colon; not with `addresses` false) shortened to their first and last 8 characters.
 * `wholeWords` shortens only hex that stands as a word of its own, not a run inside a longer word.
 */
export function shortenLongWords(text: string, { wholeWords, addresses = true }: { wholeWords: boolean; addresses?: boolean }): string {
  const hex = text.replace(wholeWords ? /\b[0-9a-fA-F]{20,}\b/g : /[0-9a-fA-F]{20,}/g, shortened);
  return addresses ? hex.replace(/(bitcoincash:)([a-z0-9]{21,})/gi, (_, prefix: string, rest: string) => prefix + shortened(rest)) : hex;
}

/** What the speech engine takes at most: a longer text is cut at its last space within the first 4000 characters. */
export function cutForSpeech(text: string): string {
  if (text.length <= 4000) return text;
  const head = text.slice(0, 4000);
  const space = head.lastIndexOf(" ");
  return space > 0 ? head.slice(0, space) : head;
}
