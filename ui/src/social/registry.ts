// The collection's metadata registry, read for Discover: every NFT type of the latest revision
// of the collection's identity, as an entry with its name, description, creator and icon.
import { fetchWithin } from "./deadline";
import type { NetworkSettings } from "./networkSettings";

export interface RegistryEntry {
  commitment: string;
  name: string;
  description: string;
  avatar: string | null;
  creator: string | null;
}

const MAX_NAME = 100;
const MAX_DESCRIPTION = 500;
// Control, format (bidirectional overrides, zero-width marks) and separator characters; the plain space stays.
const HIDDEN = /[\p{C}\p{Z}]/u;

/** A text from the registry as the backend keeps peers' names: without control, format or separator
 *  characters other than the plain space, trimmed and cut to `limit` characters. */
export function cleanText(value: string, limit = MAX_NAME): string {
  const kept = [...value].filter((ch) => ch === " " || !HIDDEN.test(ch)).join("").trim();
  return [...kept].slice(0, limit).join("").trim();
}

/** Whether another owner's wisp bears the name of one of `own` (ignoring case). */
export function bearsOwnName(name: string, own: readonly { name: string }[]): boolean {
  const wanted = cleanText(name).toLowerCase();
  return wanted !== "" && own.some((w) => cleanText(w.name).toLowerCase() === wanted);
}

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

/** The entries of a registry document; none when the collection is not in it. */
export function registryEntries(doc: unknown, settings: Pick<NetworkSettings, "category" | "ipfsGateway">): RegistryEntry[] {
  const identity = obj(doc).identities && obj(obj(doc).identities)[settings.category];
  if (!identity) {
    console.error("Category not found in BCMR");
    return [];
  }
  const revisions = Object.keys(obj(identity)).filter((k) => k !== "$schema");
  if (revisions.length === 0) return [];
  const latest = revisions.reduce((a, b) => (b > a ? b : a));
  const types = obj(obj(obj(obj(identity)[latest]).nfts).parse).types;
  return Object.entries(obj(types)).map(([commitment, t]) => {
    const type = obj(t);
    const attributes = obj(type.extensions).attributes;
    let creator: string | null = null;
    if (Array.isArray(attributes)) {
      for (const a of attributes) if (obj(a).trait_type === "Creator") creator = cleanText(String(obj(a).value ?? "")) || null;
    }
    const icon = obj(type.uris).icon;
    return {
      commitment,
      name: (typeof type.name === "string" && cleanText(type.name)) || "Unknown",
      description: typeof type.description === "string" ? cleanText(type.description, MAX_DESCRIPTION) : "",
      creator,
      avatar: typeof icon === "string" ? `${settings.ipfsGateway}/ipfs/${icon.replace("ipfs://", "")}` : null,
    };
  });
}

export async function readRegistry(settings: NetworkSettings): Promise<RegistryEntry[]> {
  return registryEntries(await fetchWithin(settings.registry, {}, (answer) => answer.json()), settings);
}
