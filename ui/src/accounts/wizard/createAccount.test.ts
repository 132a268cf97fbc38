import { beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { createAccount } from "./createAccount";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

beforeEach(() => {
  shell.reset();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const linux = { os: "linux", exe_dir: "/opt/wisps" };

describe("createAccount", () => {
  it("passes on the data directory of a created account", async () => {
    shell.answer("create_user_account", { success: true, user_id: "abc", data_dir: "/data/abc" });
    await expect(createAccount("abc", "12345678")).resolves.toEqual({ ok: true, dataDir: "/data/abc" });
    expect(shell.calls("create_user_account")).toEqual([{ userId: "abc", password: "12345678" }]);
    expect(shell.calls("get_backend_diagnostics")).toEqual([]);
  });

  it.each([
    { when: "found but not executable", diag: { ...linux, backend_found: true, is_executable: false, backend_path: "/opt/b" }, suffix: " [Backend found but not executable: /opt/b]" },
    { when: "found, test run failed", diag: { ...linux, backend_found: true, is_executable: true, test_run_error: "exit 1" }, suffix: " [Backend test failed: exit 1]" },
    { when: "not found", diag: { ...linux, backend_found: false, paths_checked: ["/a", "/b"] }, suffix: " [Backend not found. Checked: /a, /b]" },
    { when: "found and healthy", diag: { ...linux, backend_found: true, is_executable: true }, suffix: "" },
    { when: "on another system", diag: { os: "windows", backend_found: false, paths_checked: [] }, suffix: "" },
  ])("a refusal with an empty error, backend $when", async ({ diag, suffix }) => {
    shell.answer("create_user_account", { success: false, error: "" });
    shell.answer("get_backend_diagnostics", diag);
    await expect(createAccount("abc", "12345678")).resolves.toEqual({ ok: false, message: `Failed to create account${suffix}` });
  });

  it("a refusal keeps the backend's error when the diagnostics fail", async () => {
    shell.answer("create_user_account", { success: false, error: "User already exists" });
    shell.fail("get_backend_diagnostics", "no");
    await expect(createAccount("abc", "12345678")).resolves.toEqual({ ok: false, message: "User already exists" });
    expect(console.error).toHaveBeenCalledWith("[CreateAccount] Failed to get diagnostics:", "no");
  });

  it.each([
    { when: "test run failed", diag: { ...linux, backend_found: true, test_run_error: "bad magic" }, message: "Failed to create account [bad magic]" },
    { when: "not found", diag: { ...linux, backend_found: false }, message: "Failed to create account [Backend not found at: /opt/wisps]" },
    { when: "found and healthy", diag: { ...linux, backend_found: true }, message: "Failed to create account" },
  ])("a failed call, backend $when", async ({ diag, message }) => {
    shell.fail("create_user_account", "Backend not running");
    shell.answer("get_backend_diagnostics", diag);
    await expect(createAccount("abc", "12345678")).resolves.toEqual({ ok: false, message });
  });

  it("a failed call with failing diagnostics gives the plain message", async () => {
    shell.fail("create_user_account", "Backend not running");
    shell.fail("get_backend_diagnostics", "no");
    await expect(createAccount("abc", "12345678")).resolves.toEqual({ ok: false, message: "Failed to create account" });
  });
});
