import { cx } from "./cx";

/** Two large blurred circles behind a centred card; `pulse` makes them breathe slowly. */
export function GlowBackdrop({ colors, pulse = false }: { colors: [string, string]; pulse?: boolean }) {
  const circle = "absolute h-96 w-96 rounded-full blur-3xl";
  const breathe = pulse && "animate-breathe";
  return (
    <div aria-hidden="true" className="pointer-events-none absolute inset-0 overflow-hidden">
      <div className={cx(circle, "top-1/4 left-1/4", colors[0], breathe)} />
      <div className={cx(circle, "right-1/4 bottom-1/4 [animation-delay:3s]", colors[1], breathe)} />
    </div>
  );
}
