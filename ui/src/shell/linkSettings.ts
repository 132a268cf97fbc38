// Addresses the wisp card opens for chain and IPFS identifiers, and the message the owner's
// wallet signs to key backups. Settings with public defaults; development mode and tests point
// them elsewhere by writing "wisps.link-settings" into the page's storage.
import { BACKUP_KEY_MESSAGE } from "./settings";

export interface LinkSettings {
  /** Base of the block explorer; paths "/bitcoin-cash/…" follow it. */
  explorer: string;
  /** Base of the IPFS gateway; paths "/ipfs/<cid>" follow it. */
  ipfsGateway: string;
  /** The fixed text the owner's wallet signs before every backup to IPFS and every restore from it. */
  backupKeyMessage: string;
}

export const LINK_SETTINGS_KEY = "wisps.link-settings";

const DEFAULTS: LinkSettings = {
  explorer: "https://blockchair.com",
  ipfsGateway: "https://ipfs.io",
  // The same text the Dashboard's backups and the sign-in restores sign, or they could not open each other's backups.
  backupKeyMessage: BACKUP_KEY_MESSAGE,
};

export function linkSettings(): LinkSettings {
  try {
    const stored = JSON.parse(localStorage.getItem(LINK_SETTINGS_KEY) ?? "null") as Partial<LinkSettings> | null;
    if (!stored || typeof stored !== "object") return DEFAULTS;
    const pick = (k: keyof LinkSettings) => (typeof stored[k] === "string" && stored[k] ? (stored[k] as string) : DEFAULTS[k]);
    return { explorer: pick("explorer"), ipfsGateway: pick("ipfsGateway"), backupKeyMessage: pick("backupKeyMessage") };
  } catch {
    return DEFAULTS;
  }
}

/**
 * The text the owner's wallet signs to key a backup, the same for every backup and restore: read
 * here and nowhere else, or a backup made under one value could not be opened under the other.
 */
export const backupKeyMessage = () => linkSettings().backupKeyMessage;
