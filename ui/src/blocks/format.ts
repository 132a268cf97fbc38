// The small readings of the Blocks tab: badges, percentages, money and durations. The backend's
// values are not trusted to have the type they should; each reader says what it shows instead.

import { formatBch } from "../shared/amounts";
import { formatXP } from "../shared/formatXP";
import { categoryById, definitionById } from "../shared/skillCatalogue";
import { voiceDisplayName, voiceEngineName, type VoiceNames } from "../shared/voiceDisplayName";

export type Json = unknown;
export type Obj = Record<string, unknown>;

export function isObj(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
export function obj(v: unknown): Obj {
  return isObj(v) ? v : {};
}
export function num(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}
export function text(v: unknown): string | null {
  return typeof v === "string" ? v : typeof v === "number" ? String(v) : null;
}
export function list(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}
export function json(v: unknown): string {
  try {
    return JSON.stringify(v, null, 2) ?? String(v);
  } catch {
    return String(v);
  }
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** "~950 tokens" or "~1.5K tokens", with its tooltip and one of three levels of emphasis. */
export function tokenBadge(estimated: number, window: number | null) {
  const max = window && window > 0 ? window : 128000;
  const share = (estimated / max) * 100;
  return {
    label: `~${estimated >= 1000 ? (estimated / 1000).toFixed(1) + "K" : estimated} tokens`,
    tooltip: `${share.toFixed(1)}% of ${(max / 1000).toFixed(0)}K context window`,
    level: share < 25 ? "low" : share < 60 ? "mid" : "high",
  } as const;
}

/** A relevance score as a whole percentage: scores above 1 are already percentages; at most 100. */
export function matchPercent(score: number): number {
  return Math.min(100, Math.round(score > 1 ? score : score * 100));
}

/** Satoshis as the financial row shows them. */
export function balanceText(sats: unknown): string {
  const n = num(sats);
  if (!n) return "0 BCH";
  return n / 1e8 < 0.0001 ? `${n} sats` : `${formatBch(n)} BCH`;
}

/** The mode label of a wisp's settings section. */
export function modeLabel(settings: unknown): string {
  if (!isObj(settings)) return "Manual";
  const mode = typeof settings.model_mode === "string" ? settings.model_mode.toLowerCase() : null;
  if (mode === "revolver") return "Revolver";
  if (mode === "autonomous") return "Autonomous";
  if (mode === "manual") return "Manual";
  if (settings.revolver_mode_enabled) return "Revolver";
  if (settings.autonomous_mode_enabled) return "Autonomous";
  if (settings.model_locked) return "Manual";
  return "Auto";
}

/** US dollars per million tokens, by the exact model id. */
export const TOKEN_PRICES: Readonly<Record<string, { input: number; output: number }>> = {
  "claude-opus-4-6-20260204": { input: 5, output: 25 },
  "claude-sonnet-4-6-20260217": { input: 3, output: 15 },
  "claude-haiku-4-5-20251001": { input: 1, output: 5 },
  "claude-sonnet-4-5-20250929": { input: 3, output: 15 },
  "claude-opus-4-1-20250805": { input: 15, output: 75 },
  "claude-sonnet-4-20250514": { input: 3, output: 15 },
  "claude-3-5-haiku-20241022": { input: 0.25, output: 1.25 },
  "gpt-5.4": { input: 5, output: 15 },
  "gpt-4o": { input: 2.5, output: 10 },
  "gpt-4o-mini": { input: 0.15, output: 0.6 },
  "gpt-4-turbo": { input: 10, output: 30 },
  "gpt-4": { input: 30, output: 60 },
  "gpt-3.5-turbo": { input: 0.5, output: 1.5 },
  o1: { input: 15, output: 60 },
  "o1-mini": { input: 3, output: 12 },
  "gemini-2.0-flash-exp": { input: 0, output: 0 },
  "gemini-1.5-pro": { input: 1.25, output: 5 },
  "gemini-1.5-flash": { input: 0.075, output: 0.3 },
  "deepseek-chat": { input: 0.14, output: 0.28 },
  "deepseek-reasoner": { input: 0.55, output: 2.19 },
  "grok-beta": { input: 5, output: 15 },
};
export const USD_PER_BCH = 350;

/** The estimated cost of a block's tokens, or null for a model outside the table. */
export function tokenCost(model: unknown, input: unknown, output: unknown): { usd: string; bch: string } | null {
  const price = typeof model === "string" && Object.hasOwn(TOKEN_PRICES, model) ? TOKEN_PRICES[model] : null;
  const i = num(input);
  const o = num(output);
  if (!price || i === null || o === null) return null;
  const usd = (i / 1e6) * price.input + (o / 1e6) * price.output;
  return { usd: usd.toFixed(8), bch: (usd / USD_PER_BCH).toFixed(8) };
}

/** "1h 2m 5s", "3m 0s" or "59s". */
export function duration(seconds: unknown): string {
  const s = Math.max(0, Math.floor(num(seconds) ?? 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const rest = s % 60;
  if (s >= 3600) return `${h}h ${m}m ${rest}s`;
  if (s >= 60) return `${m}m ${rest}s`;
  return `${rest}s`;
}

/** What a summary covers: "Unknown", "Block #12" or "Blocks #12-15". */
export function covers(numbers: unknown): string {
  const ns = list(numbers).filter((n): n is number => typeof n === "number");
  if (ns.length === 0) return "Unknown";
  const lo = Math.min(...ns);
  const hi = Math.max(...ns);
  return lo === hi ? `Block #${lo}` : `Blocks #${lo}-${hi}`;
}

/** A local date and time of a block's timestamp: seconds, milliseconds (above 10^12) or a date text. */
export function dateText(timestamp: unknown, fallback = "No timestamp"): string {
  let date: Date | null = null;
  if (typeof timestamp === "number" && Number.isFinite(timestamp)) date = new Date(timestamp > 1e12 ? timestamp : timestamp * 1000);
  else if (typeof timestamp === "string" && timestamp) date = new Date(timestamp);
  if (!date || Number.isNaN(date.getTime())) return typeof timestamp === "string" && timestamp ? timestamp : fallback;
  return date.toLocaleString();
}

export const capitalise = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : s);
export const spaced = (s: string) => s.replace(/_/g, " ");
export const titleWords = (s: string) => spaced(s).replace(/\b\w/g, (c) => c.toUpperCase());
export const firstUnderscoreSpaced = (s: string) => s.replace("_", " ");

/** A voice as the identity and settings sections show it: its engine, then its name. */
export function voiceLabel(voice: unknown, library: VoiceNames = {}): string {
  const name = voiceDisplayName(voice, library);
  if (!name) return "None";
  const engine = voiceEngineName(voice);
  return engine ? `${engine} - ${name}` : name;
}

/** A voice as the genesis block shows it. */
export function genesisVoice(voice: unknown, library: VoiceNames = {}): string {
  const name = voiceDisplayName(voice, library);
  if (!name) return "Not specified";
  const engine = voiceEngineName(voice);
  return engine ? `${engine}: ${name}` : name;
}

/** A number with a "+" before a positive value. */
export function signed(n: number, decimals?: number): string {
  const t = decimals === undefined ? String(n) : n.toFixed(decimals);
  return n > 0 ? `+${t}` : t;
}

// The System State's marks of a skill category by its id, and of a skill by its tier.
const SKILL_CATEGORY_MARKS: Record<string, string> = {
  ai_reasoning: "🧠",
  social_intelligence: "🤝",
  technical_expertise: "💻",
  creative_expression: "🎨",
  knowledge_domains: "📚",
  security_privacy: "🛡️",
  games: "🎮",
};
const SKILL_TIER_MARKS: Record<string, string> = { sun: "☀️", planet: "🪐", moon: "🌙" };

/** A category's mark; a branch of the catalogue that has none of its own shows the branch's icon. */
export function skillCategoryMark(id: unknown): string {
  if (typeof id !== "string") return "";
  return SKILL_CATEGORY_MARKS[id] ?? categoryById(id)?.icon ?? "";
}
export const skillTierMark = (tier: unknown) => (typeof tier === "string" ? (SKILL_TIER_MARKS[tier] ?? "") : "");

/** A closed category's line: its first three skills with experience, and how many more have some. */
export function skillsWithXpSummary(skills: { name: string; xp: number }[]): string {
  const earned = skills.filter((s) => s.xp > 0);
  const shown = earned.slice(0, 3).map((s) => `${s.name}: ${formatXP(s.xp)}`);
  return shown.join(", ") + (earned.length > 3 ? ` +${earned.length - 3} more` : "");
}

/** A skill's name: the catalogue's, else its id spelled out. */
export function skillName(id: unknown): string {
  if (typeof id !== "string" || !id) return "Unknown Skill";
  return definitionById(id)?.name ?? titleWords(id);
}
