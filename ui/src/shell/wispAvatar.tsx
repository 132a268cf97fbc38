import { create } from "zustand";
import type { Wisp } from "../shared/records";
import { useLoadFailure } from "../shared/useLoadFailure";
import { nameInitial } from "../shared/wispInitial";
import { convertFileSrc } from "./os/fs";
import { session } from "./ports";

/**
 * Where a wisp's avatar picture is loaded from: its web address; else its local file; else the
 * avatar the backend keeps in the wisp's chain folder below the signed-in user's data directory.
 * Null when there is nothing to try: the caller draws the letter square instead, as it does when
 * the picture does not load.
 */
export function wispAvatarAddress(
  wisp: Pick<Wisp, "wisp_id" | "name" | "avatar_url" | "avatar_local_path">,
  userId: string | null | undefined,
  dataDir: string | null | undefined,
): string | null {
  if (wisp.avatar_url) return wisp.avatar_url;
  if (wisp.avatar_local_path) return convertFileSrc(wisp.avatar_local_path);
  if (!userId || !dataDir || !wisp.name) return null;
  const root = dataDir.replace(/\/+$/, "");
  return convertFileSrc(`${root}/users/${userId}/wisps/${wisp.name}_${wisp.wisp_id}/chain/${wisp.wisp_id}_avatar.png`);
}

/**
 * When each wisp's picture last changed in this page. A new picture is written where the old one
 * was, so its address alone does not change: the time goes with it, and every view that shows
 * the picture (the card, the roster beside it) loads it afresh.
 */
// A picture changed in an earlier run of the page is not in the web view's cache under this one.
const PAGE_START = Date.now();
export const useAvatarVersions = create<{ versions: Record<string, number>; changed: (wispId: string) => void }>()((set) => ({
  versions: {},
  // Always a new number, even within the millisecond of the last one.
  changed: (wispId) => set((s) => ({ versions: { ...s.versions, [wispId]: Math.max(Date.now(), (s.versions[wispId] ?? PAGE_START) + 1) } })),
}));

/** The address of wispAvatarAddress with the wisp's picture version, so a changed picture is loaded anew. */
export function useWispAvatarAddress(wisp: Pick<Wisp, "wisp_id" | "name" | "avatar_url" | "avatar_local_path">): string | null {
  const userId = session.use((s) => s.userId);
  const dataDir = session.use((s) => s.dataDir);
  const version = useAvatarVersions((s) => s.versions[wisp.wisp_id]) ?? PAGE_START;
  const address = wispAvatarAddress(wisp, userId, dataDir);
  return address ? `${address}${address.includes("?") ? "&" : "?"}v=${version}` : null;
}

/** The picture of a wisp in a conversation: its web address, else its local file; none without either. */
export function avatarOf(wisp: Wisp): string | null {
  return wispAvatarAddress(wisp, null, null);
}

/**
 * For a view that draws many wisps' pictures (tool cards): the address of each by the rule of
 * wispAvatarAddress for the signed-in user, already fit to load.
 */
export function useAvatarAddresses(): (wisp: Wisp) => string | null {
  const userId = session.use((s) => s.userId);
  const dataDir = session.use((s) => s.dataDir);
  return (wisp) => wispAvatarAddress(wisp, userId, dataDir);
}

/**
 * The wisp's picture in a round frame of its colour (a square one with `square`), by the rule of
 * wispAvatarAddress for the signed-in user; its initial when it has none or it fails to load.
 */
export function WispAvatar({ wisp, size = 32, square = false }: { wisp: Wisp; size?: number; square?: boolean }) {
  const userId = session.use((s) => s.userId);
  const dataDir = session.use((s) => s.dataDir);
  const src = wispAvatarAddress(wisp, userId, dataDir);
  const [failed, onError] = useLoadFailure(src);
  const style = { width: size, height: size, borderColor: wisp.favorite_color };
  const shape = square ? "rounded-md" : "rounded-full";
  return src && !failed ? (
    <img src={src} alt="" className={`shrink-0 border-2 object-cover ${shape}`} style={style} onError={onError} />
  ) : (
    <div className={`flex shrink-0 items-center justify-center border-2 font-bold ${shape}`} style={{ ...style, color: wisp.favorite_color }}>
      {nameInitial(wisp.name ?? "")}
    </div>
  );
}
