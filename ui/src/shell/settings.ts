// Addresses the interface shows or opens. Kept together so a build can point them elsewhere.

/** Where the full distribution, with the backend, can be downloaded. */
export const RELEASES_PAGE_URL = "https://releases.wisps.invalid/wisps-desktop/releases/latest";
