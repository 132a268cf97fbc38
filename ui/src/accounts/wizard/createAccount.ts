import type { BackendDiagnostics, CreateAccountResponse } from "../../shared/records";
import { accountsApi } from "../api";

export type CreateAccountResult = { ok: true; dataDir: string } | { ok: false; message: string };

const FAILED = "Failed to create account";

const listText = (v: unknown) => (Array.isArray(v) ? v.join(", ") : String(v));

/** What the diagnostics add to a refusal, so a user can tell a broken install from a bad entry. */
export function refusalDiagnostics(d: BackendDiagnostics): string {
  if (d.os !== "linux" && d.os !== "macos") return "";
  if (d.backend_found === true && d.is_executable === false) return ` [Backend found but not executable: ${d.backend_path}]`;
  if (d.backend_found === true && d.test_run_error) return ` [Backend test failed: ${d.test_run_error}]`;
  if (d.backend_found === false) return ` [Backend not found. Checked: ${listText(d.paths_checked)}]`;
  return "";
}

/** What the diagnostics add when the call itself failed. */
export function failureDiagnostics(d: BackendDiagnostics): string {
  if (d.backend_found === true && d.test_run_error) return ` [${d.test_run_error}]`;
  if (d.backend_found === false) return ` [Backend not found at: ${d.exe_dir}]`;
  return "";
}

/** Creates the account on the backend; a failure comes back as the message to show. */
export async function createAccount(userId: string, password: string): Promise<CreateAccountResult> {
  let answer: CreateAccountResponse | null;
  try {
    answer = await accountsApi.now.createAccount({ userId, password });
  } catch {
    try {
      const d = await accountsApi.now.backendDiagnostics();
      console.log("[CreateAccount] Backend diagnostics on error:", d);
      return { ok: false, message: FAILED + failureDiagnostics(d ?? {}) };
    } catch {
      return { ok: false, message: FAILED };
    }
  }
  if (answer?.success === true) return { ok: true, dataDir: answer.data_dir ?? "" };

  let message = answer?.error || FAILED;
  try {
    const d = await accountsApi.now.backendDiagnostics();
    console.log("[CreateAccount] Backend diagnostics:", d);
    message += refusalDiagnostics(d ?? {});
  } catch (err) {
    console.error("[CreateAccount] Failed to get diagnostics:", err);
  }
  return { ok: false, message };
}
