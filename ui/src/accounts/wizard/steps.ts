/**
 * The wizard's steps, in order. The welcome page (first) and the pinning-service token
 * (before completion) join this list when they are built.
 */
export const WIZARD_STEPS = ["create-account", "api-keys", "completion"] as const;

export type WizardStep = (typeof WIZARD_STEPS)[number];

/** "create-account" → "Create Account". */
export function stepLabel(step: string): string {
  return step
    .split("-")
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(" ");
}
