// Money on screen: BCH with exactly 8 decimals, satoshis with the locale's grouping. Amounts
// typed by a person are read digit by digit, never through floating point, so "0.1" is exactly
// 10,000,000 sats and "1e-3", "-1" or a ninth decimal are refused with a reason.

export const SATS_PER_BCH = 100_000_000n;
const MAX_SATS = 21_000_000n * SATS_PER_BCH;

export function formatBch(sats: number): string {
  const whole = BigInt(Math.trunc(sats));
  const sign = whole < 0n ? "-" : "";
  const abs = whole < 0n ? -whole : whole;
  return `${sign}${abs / SATS_PER_BCH}.${(abs % SATS_PER_BCH).toString().padStart(8, "0")}`;
}

export function formatSats(sats: number): string {
  return `${sats.toLocaleString()} sats`;
}

export type ParsedAmount = { sats: number } | { error: string };

/**
 * Reads an amount typed in BCH ("0.5", "1", ".25", "1.5 BCH"). Anything else is refused with
 * "Invalid amount" and the reason, a ninth decimal included: it would be dropped unseen.
 */
export function parseBchAmount(text: string): ParsedAmount {
  const t = text.trim().replace(/\s*BCH$/i, "");
  const m = /^(\d*)(?:\.(\d*))?$/.exec(t);
  if (!t || !m || (m[1] === "" && !m[2])) return { error: "Invalid amount: enter BCH as digits, for example 0.001" };
  if ((m[2] ?? "").length > 8) return { error: "Invalid amount: BCH has at most 8 decimal places" };
  const sats = BigInt(m[1] || "0") * SATS_PER_BCH + BigInt((m[2] ?? "").padEnd(8, "0"));
  if (sats <= 0n) return { error: "Invalid amount: it must be greater than 0" };
  if (sats > MAX_SATS) return { error: "Invalid amount: larger than all BCH there is" };
  return { sats: Number(sats) };
}

/** The smallest output the network relays: a payment below it is refused as dust. */
export const DUST_LIMIT_SATS = 546;
