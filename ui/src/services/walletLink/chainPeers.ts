// Where the page sends transactions and which wallet link it uses. Settings with public
// defaults; development mode and tests point them at local stand-ins by writing
// "wisps.chain-settings" into the page's storage before the first use. The relay project id is
// the user's own (Settings → Wallet Link) and kept apart, so such a start never overwrites it.
import type { ChainPeers } from "./broadcast";

export interface ChainSettings extends ChainPeers {
  /** The relay project id of the real wallet link; empty when none is set. */
  walletConnectProjectId: string;
  walletConnectRelay: string;
}

export const SETTINGS_KEY = "wisps.chain-settings";
export const PROJECT_ID_KEY = "wisps.wallet-link-project-id";
/** A relay project id: 32 lower-case hexadecimal digits. */
export const PROJECT_ID = /^[0-9a-f]{32}$/;

/** The project id the user set, or empty when none (or a malformed one) is stored. */
export function storedProjectId(): string {
  try {
    const id = localStorage.getItem(PROJECT_ID_KEY) ?? "";
    return PROJECT_ID.test(id) ? id : "";
  } catch {
    return "";
  }
}

/** Keeps the user's project id (lower-cased); an empty text removes it. False for a malformed id. */
export function saveProjectId(text: string): boolean {
  const id = text.trim().toLowerCase();
  if (id && !PROJECT_ID.test(id)) return false;
  if (id) localStorage.setItem(PROJECT_ID_KEY, id);
  else localStorage.removeItem(PROJECT_ID_KEY);
  return true;
}

const DEFAULTS: ChainSettings = {
  electrum: [
    "wss://bch.imaginary.cash:50004",
    "wss://electrum.imaginary.cash:50004",
    "wss://bch.loping.net:50004",
    "wss://electroncash.de:60002",
  ],
  explorer: "https://api.blockchair.com/bitcoin-cash/push/transaction",
  walletConnectProjectId: "",
  walletConnectRelay: "wss://relay.walletconnect.com",
};

export function chainSettings(): ChainSettings {
  try {
    const stored = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "null") as Partial<ChainSettings> | null;
    if (!stored || typeof stored !== "object") return { ...DEFAULTS, walletConnectProjectId: storedProjectId() };
    return {
      electrum: Array.isArray(stored.electrum) && stored.electrum.every((u) => typeof u === "string") ? stored.electrum : DEFAULTS.electrum,
      explorer: typeof stored.explorer === "string" ? stored.explorer : DEFAULTS.explorer,
      walletConnectProjectId: storedProjectId(),
      walletConnectRelay: typeof stored.walletConnectRelay === "string" ? stored.walletConnectRelay : DEFAULTS.walletConnectRelay,
    };
  } catch {
    return { ...DEFAULTS, walletConnectProjectId: storedProjectId() };
  }
}
