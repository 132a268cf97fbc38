import { progressPercent, type ImportProgress } from "./restoreData";

const ORDER = ["downloading", "uploading", "done"] as const;
const ICONS = { downloading: "⬇️", uploading: "☁", done: "✅" };

export interface ProgressLabels {
  /** Followed by "(position/total)". */
  downloading: string;
  /** Without it, the list has no upload step. */
  uploading?: string;
  done: string;
}

/**
 * An import's progress: a bar and its steps, finished ones ticked, the current one with its sign
 * (and the wisp it works on, when known), later ones open.
 */
export function ProgressSteps({ progress, labels }: { progress: ImportProgress; labels: ProgressLabels }) {
  const steps = ORDER.filter((step) => step !== "uploading" || labels.uploading !== undefined);
  const at = steps.indexOf(progress.step);
  const text = (step: (typeof ORDER)[number]) => (step === "downloading" ? `${labels.downloading}(${progress.current}/${progress.total})` : (labels[step] ?? ""));
  return (
    <div aria-label="Import progress" className="mt-3 text-sm">
      <div className="h-2 overflow-hidden rounded bg-white/10">
        <div role="progressbar" aria-valuenow={progressPercent(progress)} className="h-full bg-accent-primary transition-all" style={{ width: `${progressPercent(progress)}%` }} />
      </div>
      <ul className="mt-2 flex flex-col gap-1">
        {steps.map((step, i) => (
          <li key={step} className={i === at ? "text-primary" : "text-tertiary"}>
            {i < at ? "✓" : i === at ? ICONS[step] : "○"} {text(step)}
            {i === at && progress.name && step !== "done" && <span className="text-secondary"> — {progress.name}</span>}
            {i === at && step !== "done" && <span className="animate-pulse">...</span>}
          </li>
        ))}
      </ul>
    </div>
  );
}
