import type { MouseEvent } from "react";
import { linkSettings } from "../../shell/linkSettings";
import { shellOpen } from "../../shell/os/opener";

export type LinkKind = "address" | "transaction" | "hash" | "ipfs" | "none";

/** A long value as 10 characters, "..." and the last 10; one of up to 23 characters whole. */
export const shortValue = (value: string) => (value.length > 23 ? `${value.slice(0, 10)}...${value.slice(-10)}` : value);

/** The address a value of a kind opens; null for a kind that opens nothing. */
export function chainLinkUrl(kind: LinkKind, value: string, network: string, settings = linkSettings()): string | null {
  const chain = network === "mainnet" ? "bitcoin-cash" : "bitcoin-cash/testnet";
  const explorer = settings.explorer.replace(/\/+$/, "");
  switch (kind) {
    case "transaction":
    case "hash":
      return `${explorer}/${chain}/transaction/${encodeURIComponent(value)}`;
    case "address":
      return `${explorer}/${chain}/address/${encodeURIComponent(value.replace(/^bitcoincash:/, ""))}`;
    case "ipfs":
      return `${settings.ipfsGateway.replace(/\/+$/, "")}/ipfs/${encodeURIComponent(value.replace(/^ipfs:\/\//, "")).replace(/%2F/g, "/")}`;
    default:
      return null;
  }
}

/** A chain value, shortened, that opens its page with the system's default handler. */
export function ChainLink({ value, kind, network }: { value: string; kind: LinkKind; network: string }) {
  const open = (e: MouseEvent) => {
    e.stopPropagation();
    const url = chainLinkUrl(kind, value, network);
    if (url) shellOpen(url).catch((err) => console.error("Failed to open URL:", err));
  };
  return (
    <button type="button" onClick={open} title={`Click to view: ${value}`} className="inline-block max-w-full cursor-pointer break-all text-right align-bottom font-mono text-xs text-accent-secondary hover:underline">
      {shortValue(value)}
    </button>
  );
}
