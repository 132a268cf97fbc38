// What of a reply is shown and what is spoken.
import { cutForSpeech, shortenLongWords, withoutImages, withoutPreamble } from "../shared/replyText";

export { imagesIn } from "../shared/replyText";

/** The reply as shown: no thinking notes, no preamble before a response marker, no plan, no images, no runs of blank lines. */
export function cleanReply(raw: string): string {
  return withoutImages(withoutPreamble(raw))
    .replace(/!\[[^\]]*\]/g, "")
    .replace(/\(\s*\)/g, "")
    .replace(/\n\s*\n(\s*\n)+/g, "\n\n")
    .trim();
}

/**
 * What the speech engine is given: no code, emphasis as words, long hex shortened, and
 * "bitcoincash:" addresses too unless `addresses` is false (a group turn reads them out whole).
 */
export function speechText(shown: string, { addresses = true }: { addresses?: boolean } = {}): string {
  const words = shown
    .replace(/```[\s\S]*?```/g, "")
    .replace(/`[^`]*`/g, "")
    .replace(/\*\*\*([^*]+)\*\*\*/g, "$1")
    .replace(/\*\*([^*]+)\*\*/g, "$1")
    .replace(/__([^_]+)__/g, "$1")
    .replace(/\*([^*]+)\*/g, "$1,");
  return cutForSpeech(shortenLongWords(words, { wholeWords: false, addresses }).replace(/\s+/g, " ").trim());
}
