import { cx } from "../../shared/cx";
import { TABS } from "./tabIds";
import { useTabStore } from "./tabStore";

const CURRENT_GLOW = "0 0 20px rgba(0, 255, 136, 0.8), 0 0 40px rgba(0, 255, 136, 0.4)";

// 2.25rem, but smaller in a window too narrow for all eight labels at that size (the display
// face is wide: at 2.25rem the bar needs about 1,800 px, the window opens at 1,400).
const LABEL_SIZE = "min(2.25rem, calc(2.5vw - 11px))";

// The current label grows by a tenth. Grown from its centre, the first or last label would
// reach past the bar's end, which then scrolls (Settings at 1,400 px); the ends grow inward.
const growthOrigin = (index: number) => (index === 0 ? "origin-left" : index === TABS.length - 1 ? "origin-right" : null);

/** The eight tabs under the top bar. Switching tabs leaves every tab's selection as it was. */
export function TabBar() {
  const currentTab = useTabStore((s) => s.currentTab);
  const setCurrentTab = useTabStore((s) => s.setCurrentTab);

  return (
    <nav aria-label="Tabs" className="flex h-20 shrink-0 items-center justify-around overflow-x-auto border-b border-glass-border bg-secondary">
      {TABS.map(({ id, label }, index) => {
        const current = id === currentTab;
        return (
          <button
            key={id}
            type="button"
            aria-current={current ? "page" : undefined}
            onClick={() => setCurrentTab(id)}
            style={{ fontSize: LABEL_SIZE, ...(current && { textShadow: CURRENT_GLOW }) }}
            className={cx(
              "relative shrink-0 cursor-pointer px-6 py-2 font-display tracking-wider text-accent-primary transition-all duration-200",
              growthOrigin(index),
              current ? "scale-110" : "opacity-40 hover:scale-105 hover:opacity-70",
            )}
          >
            {label}
            {current && (
              <span
                aria-hidden="true"
                className="absolute right-0 -bottom-1 left-0 h-1 animate-pulse-settle rounded-full bg-linear-to-r from-accent-primary via-accent-secondary to-accent-primary"
              />
            )}
          </button>
        );
      })}
    </nav>
  );
}
