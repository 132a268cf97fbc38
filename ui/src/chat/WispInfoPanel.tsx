import { modelDisplayName } from "../shared/modelDisplayName";
import type { Wisp } from "../shared/records";
import { convertFileSrc } from "../shell/os/fs";

/** The wisp's picture: its address, else its local file; none without either. */
export function avatarOf(wisp: Wisp): string | null {
  if (wisp.avatar_url) return wisp.avatar_url;
  if (wisp.avatar_local_path) return convertFileSrc(wisp.avatar_local_path);
  return null;
}

export function WispAvatar({ wisp, size = 32 }: { wisp: Wisp; size?: number }) {
  const src = avatarOf(wisp);
  const style = { width: size, height: size, borderColor: wisp.favorite_color };
  return src ? (
    <img src={src} alt="" className="shrink-0 rounded-full border-2 object-cover" style={style} />
  ) : (
    <div className="flex shrink-0 items-center justify-center rounded-full border-2 font-bold" style={{ ...style, color: wisp.favorite_color }}>
      {wisp.name.slice(0, 1).toUpperCase()}
    </div>
  );
}

/** The head of a conversation: who the wisp is and which model answers. */
export function WispInfoPanel({ wisp, currentModel }: { wisp: Wisp; currentModel: string | null }) {
  return (
    <div className="flex items-center gap-3 border-b border-glass-border px-4 py-2">
      <WispAvatar wisp={wisp} size={40} />
      <div className="min-w-0">
        <div className="truncate font-semibold" style={{ color: wisp.favorite_color }}>{wisp.name}</div>
        <div className="truncate text-xs text-tertiary">
          {modelDisplayName(currentModel ?? wisp.ai_model)}
          {wisp.tts_enabled ? " · 🔊 speaks" : ""}
        </div>
      </div>
    </div>
  );
}
