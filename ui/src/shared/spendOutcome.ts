// Whether a failed spend certainly sent nothing. A spend whose answer was lost (the backend
// restarted, a time-out, a chain server that went quiet) may have left all the same, so only
// refusals that come before any broadcast count as failures; everything else is an unknown outcome.

const REFUSED_BEFORE_SENDING = [
  /^Insufficient balance/i,
  /^Nothing to sweep/,
  /^Invalid (wallet |sweep )?address/i,
  /^Invalid password/i,
  /^Not signed in/,
  /needs the owner key/,
  /^No owner key/,
  /^This key is not the owner key/,
  /^The connected wallet does not hold/,
  /can only be spent with the owner key/,
  /cannot be spent from this app/,
  /^No chain server is configured/,
  /below the dust limit/i,
  /^(user_id|wisp_id|sweep_address)\b.* (cannot be empty|contains invalid|is too long)/,
  /^Wisp not found/,
  /^Please wait \d+ ms/,
];

/** The backend's prefix when a deletion kept the wisp because its sweep failed. */
export const KEPT_UNSWEPT = "The wisp was kept: its wallet could not be swept. ";

/** True when `reason` (a spend's error text) proves that nothing was sent to the network. */
export function refusedBeforeSending(reason: string): boolean {
  const text = reason.startsWith(KEPT_UNSWEPT) ? reason.slice(KEPT_UNSWEPT.length) : reason;
  return REFUSED_BEFORE_SENDING.some((r) => r.test(text.trim()));
}
