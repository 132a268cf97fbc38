// Outside servers (the hub, the registry) may answer slowly or never finish: every request the page
// makes of them ends at an overall deadline, its body included.

/** How long one request to the hub or the registry may take in all. */
export const OUTSIDE_DEADLINE_MS = 20_000;

/** `use(answer)` of a fetch of `url`, all of it within `ms`; past it the request is aborted and this fails. */
export async function fetchWithin<T>(url: string, init: RequestInit, use: (answer: Response) => Promise<T>, ms = OUTSIDE_DEADLINE_MS): Promise<T> {
  const abort = new AbortController();
  let late = false;
  const timer = setTimeout(() => {
    late = true;
    abort.abort();
  }, ms);
  try {
    return await use(await fetch(url, { ...init, signal: abort.signal }));
  } catch (err) {
    throw late ? new Error(`No answer from ${new URL(url).host} within ${Math.round(ms / 1000)} s`) : err;
  } finally {
    clearTimeout(timer);
  }
}
