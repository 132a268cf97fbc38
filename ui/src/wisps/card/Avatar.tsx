import { useLoadFailure } from "../../shared/useLoadFailure";
import { nameInitial } from "../../shared/wispInitial";

interface AvatarProps {
  src: string | null;
  name: string;
  color: string;
  className?: string;
}

/** The wisp's picture, or the first letter of its name in its colour when the picture cannot be loaded. */
export function Avatar({ src, name, color, className = "h-20 w-20" }: AvatarProps) {
  const [failed, onError] = useLoadFailure(src);
  if (!src || failed)
    return (
      <span
        aria-label={`${name} (no picture)`}
        className={`flex shrink-0 items-center justify-center rounded-xl font-display text-3xl font-bold ${className}`}
        style={{ color, border: `2px solid ${color}`, background: `${color}22` }}
      >
        {nameInitial(name)}
      </span>
    );
  // Lazy: a long roster's cards below the screen do not each ask for their picture at once.
  return <img src={src} alt={name} loading="lazy" onError={onError} className={`shrink-0 rounded-xl object-cover ${className}`} style={{ border: `2px solid ${color}` }} />;
}
