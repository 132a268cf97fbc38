/**
 * The text to show for a failure. The shell module already turns every command failure into
 * its error text; anything else (a fault in the page itself) is shown as the engine words it.
 */
export function errorText(err: unknown): string {
  return typeof err === "string" ? err : String(err);
}
