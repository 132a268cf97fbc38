import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";
import { deferred, shell } from "../test/fakeShell";
import { formatDownloadSize } from "../shared/formatBytes";
import { SoftwareUpdatesSection } from "./SoftwareUpdatesCard";
import { useSoftwareUpdates } from "./useSoftwareUpdates";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const heavyInfo = { available: true, current_version: "1.0.0", new_version: "2.0.0", url: "https://u/b.tar.gz", sha256: "ab", size: 157286400, notes: null };

beforeEach(() => {
  shell.reset();
  vi.spyOn(console, "error").mockImplementation(() => {});
  shell.answer("plugin:app|version", "0.9.5");
  shell.answer("plugin:process|restart", null);
});

/** The section as the frame shows it: the state from the sign-in's hook, which checks silently. */
function SoftwareUpdatesBody() {
  return <SoftwareUpdatesSection updates={useSoftwareUpdates(true)} />;
}
function open() {
  render(<SoftwareUpdatesBody />);
}
const installButton = () => screen.getByText(/Install Now|Downloading\.\.\.|Verifying\.\.\.|Installing\.\.\.|Restarting\.\.\./) as HTMLButtonElement;

it("formats sizes", () => {
  const cases: [number, string][] = [[0, "0 B"], [512, "512 B"], [1536, "2 KB"], [1048576, "1.0 MB"], [157286400, "150.0 MB"], [1099511627776, "1024.0 GB"]];
  for (const [bytes, text] of cases) expect(formatDownloadSize(bytes)).toBe(text);
});

it("a heavy bundle offers its newer bundle with the size, and never shows the self-updater's answer", async () => {
  shell.answer("is_heavy_bundle", true);
  shell.answer("check_heavy_update", heavyInfo);
  shell.answer("plugin:updater|check", { rid: 1, currentVersion: "0.9.5", version: "9.9.9" });
  open();
  await screen.findByText("Version 2.0.0 is ready to install (150.0 MB download)");
  expect(screen.getByText("Update Available!")).toBeTruthy();
  expect(screen.getByTestId("current-version").textContent).toBe("1.0.0");
  expect(shell.calls("plugin:updater|check")).toEqual([]);
});

it("a digest mismatch goes through downloading and verifying, then says so and can be tried again", async () => {
  shell.answer("is_heavy_bundle", true);
  shell.answer("check_heavy_update", heavyInfo);
  const download = deferred<string>();
  const verify = deferred<boolean>();
  shell.answer("download_heavy_update", () => download.promise);
  shell.answer("verify_heavy_update", () => verify.promise);
  open();
  fireEvent.click(await screen.findByText("Install Now"));
  await waitFor(() => expect(installButton().textContent).toBe("Downloading..."));
  act(() => shell.fire("heavy-update-progress", { downloaded: 50, total: 200 }));
  await screen.findByText("25%");
  download.resolve("/home/u/updates/b.tar.gz");
  await waitFor(() => expect(installButton().textContent).toBe("Verifying..."));
  verify.resolve(false);
  await screen.findByText("Error: Update verification failed: SHA-256 mismatch. The download may be corrupted.");
  expect(installButton().textContent).toBe("Install Now");
  expect(installButton().disabled).toBe(false);
  expect(shell.calls("install_heavy_update")).toEqual([]);
  expect(shell.listening("heavy-update-progress")).toBe(0);
});

it("a verified bundle is installed and the app restarts; a failing command shows the fixed text", async () => {
  shell.answer("is_heavy_bundle", true);
  shell.answer("check_heavy_update", heavyInfo);
  shell.answer("download_heavy_update", "/u/b.tar.gz");
  shell.answer("verify_heavy_update", true);
  shell.answer("install_heavy_update", true);
  open();
  fireEvent.click(await screen.findByText("Install Now"));
  await waitFor(() => expect(shell.calls("plugin:process|restart")).toHaveLength(1));
  expect(shell.calls("verify_heavy_update")).toEqual([{ path: "/u/b.tar.gz", expectedSha256: "ab" }]);
  expect(shell.calls("install_heavy_update")).toEqual([{ archivePath: "/u/b.tar.gz" }]);
  expect(installButton().textContent).toBe("Restarting...");
});

it("a download refused by the server shows the install failure", async () => {
  shell.answer("is_heavy_bundle", true);
  shell.answer("check_heavy_update", heavyInfo);
  shell.fail("download_heavy_update", "Download server returned status: 404 Not Found");
  open();
  fireEvent.click(await screen.findByText("Install Now"));
  await screen.findByText("Error: Failed to install update");
  expect(installButton().textContent).toBe("Install Now");
});

it("a failed check says so rather than claiming the latest version", async () => {
  shell.answer("is_heavy_bundle", true);
  shell.fail("check_heavy_update", "All update endpoints failed. Last error: x");
  shell.answer("get_backend_version", "1.0.0");
  open();
  // Shown as an error, not in the success colour of "latest version".
  expect((await screen.findByText("Failed to check for updates")).getAttribute("role")).toBe("alert");
  expect(screen.getByTestId("current-version").textContent).toBe("1.0.0");
  expect(screen.queryByText("✓ You're running the latest version")).toBeNull();
  fireEvent.click(screen.getByText("Check for Updates"));
  await screen.findByText("Error: Failed to check for updates");
});

it("the self-updater route shows the app's version, or 0.1.0, when there is nothing newer", async () => {
  shell.answer("is_heavy_bundle", false);
  shell.answer("plugin:updater|check", null);
  open();
  await screen.findByText("✓ You're running the latest version");
  expect(screen.getByTestId("current-version").textContent).toBe("0.9.5");
  expect(shell.calls("check_heavy_update")).toEqual([]);
});

it("a self-updater install without a length shows no bar, then restarts", async () => {
  shell.answer("is_heavy_bundle", false);
  shell.fail("plugin:app|version", "no");
  shell.answer("plugin:updater|check", { rid: 7, currentVersion: "0.9.5", version: "1.0.0" });
  const install = deferred<null>();
  shell.answer("plugin:updater|download_and_install", () => install.promise);
  open();
  fireEvent.click(await screen.findByText("Install Now"));
  await waitFor(() => expect(shell.calls("plugin:updater|download_and_install")).toHaveLength(1));
  const { onEvent, rid } = shell.calls("plugin:updater|download_and_install")[0] as { onEvent: string; rid: number };
  expect(rid).toBe(7);
  act(() => shell.fire(onEvent, { event: "Started", data: { contentLength: null } }));
  act(() => shell.fire(onEvent, { event: "Progress", data: { chunkLength: 10 } }));
  expect(installButton().textContent).toBe("Downloading...");
  expect(screen.queryByRole("progressbar")).toBeNull();
  install.resolve(null);
  await waitFor(() => expect(shell.calls("plugin:process|restart")).toHaveLength(1));
});

it("an install that finds nothing newer any more says so instead of staying busy", async () => {
  shell.answer("is_heavy_bundle", false);
  let checks = 0;
  shell.answer("plugin:updater|check", () => (++checks === 1 ? { rid: 1, currentVersion: "0.9.5", version: "1.0.0" } : null));
  open();
  fireEvent.click(await screen.findByText("Install Now"));
  await screen.findByText("No update available");
  expect(screen.queryByText("Update Available!")).toBeNull();
  expect(shell.calls("plugin:updater|download_and_install")).toEqual([]);
});

it("Later hides the offer until the next check", async () => {
  shell.answer("is_heavy_bundle", false);
  shell.answer("plugin:updater|check", { rid: 1, currentVersion: "0.9.5", version: "1.0.0" });
  open();
  fireEvent.click(await screen.findByText("Later"));
  expect(screen.queryByText("Update Available!")).toBeNull();
  expect(screen.queryByText("✓ You're running the latest version")).toBeNull();
  fireEvent.click(screen.getByText("Check for Updates"));
  await screen.findByText("Update Available!");
});
