// The rules of the account step: what a user name may hold and how strong a password is.

export const USER_NAME_HINT = "3-30 characters, letters, numbers, - and _ only";
const USER_NAME_MAX = 30;
const PASSWORD_MIN = 8;

/** The user name field keeps only letters A-Z/a-z, digits, "-" and "_", and at most 30 of them. */
export function sanitizeUserName(typed: string): string {
  return typed.replace(/[^A-Za-z0-9_-]/g, "").slice(0, USER_NAME_MAX);
}

export function isValidUserName(name: string): boolean {
  return /^[A-Za-z0-9_-]{3,30}$/.test(name);
}

export const STRENGTH_LABELS = ["Weak", "Weak", "Fair", "Good", "Strong"] as const;

/** 0 to 4: a point each for 8+ and 12+ characters, an upper-case letter, a digit and a symbol. */
export function passwordStrength(password: string): number {
  const points = [
    password.length >= 8,
    password.length >= 12,
    /[A-Z]/.test(password),
    /[0-9]/.test(password),
    /[^A-Za-z0-9]/.test(password),
  ].filter(Boolean).length;
  return Math.min(points, 4);
}

/** Why the account step cannot go on, or null when it can. */
export function accountStepProblem(userName: string, password: string, confirmation: string): string | null {
  if (password !== confirmation) return "Passwords do not match";
  if (password.length < PASSWORD_MIN) return `Password must be at least ${PASSWORD_MIN} characters`;
  if (!isValidUserName(userName)) return `Please enter a valid username (${USER_NAME_HINT})`;
  return null;
}
