import type { AuthResponse } from "../../shared/records";

/** What the sign-in screen says when `authenticate` answered without signing the user in. */
export function refusedSignInText(answer: AuthResponse | null | undefined): string {
  return answer?.error || "Authentication failed. Please try again.";
}

/** What the sign-in screen says when the `authenticate` call itself failed. */
export function failedSignInText(err: string): string {
  if (err.includes("Invalid password") || err.includes("User not found")) {
    return "Invalid username or password. Please try again.";
  }
  if (err.includes("Python bridge")) {
    return "Backend connection error. Please ensure the Python backend is configured correctly.";
  }
  return "Login failed. Please try again.";
}
