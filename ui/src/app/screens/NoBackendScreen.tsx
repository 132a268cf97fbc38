import { Button } from "../../shared/Button";
import { Card } from "../../shared/Card";
import { GlowBackdrop } from "../../shared/GlowBackdrop";
import { invoke } from "../../shell/native";
import { RELEASES_PAGE_URL } from "../../shell/settings";

/** Opens the releases page in the browser; when that fails, puts its address on the clipboard. */
export async function openReleasesPage() {
  try {
    await invoke("open_external_url", { url: RELEASES_PAGE_URL });
  } catch (err) {
    console.error("Failed to open the releases page:", err);
    try {
      await navigator.clipboard.writeText(RELEASES_PAGE_URL);
    } catch (copyErr) {
      console.error("Failed to copy the releases page address:", copyErr);
    }
  }
}

/** Shown, with no way on, by a build that carries no backend. */
export function NoBackendScreen() {
  return (
    <main className="relative flex h-full items-center justify-center overflow-hidden bg-primary p-6">
      <GlowBackdrop colors={["bg-accent-danger/15", "bg-accent-primary/15"]} pulse />
      <Card variant="elevated" className="relative w-full max-w-lg p-10 text-center">
        <h1 className="font-display text-4xl font-bold tracking-[0.25em] text-accent-primary">WISPS</h1>
        <h2 className="mt-3 font-cyber text-xl font-semibold text-accent-danger">Backend Not Included</h2>
        <p className="mt-6 text-secondary">The AppImage build does not include the AI backend required to run Wisps.</p>
        <p className="mt-4 text-secondary">
          Please download the <span className="text-accent-primary">full ZIP distribution</span> from the Wisps website,
          which includes all required components (AI backend, models, etc).
        </p>
        <Button size="lg" className="mt-8" onClick={() => void openReleasesPage()}>
          Download Full Version
        </Button>
        <p className="mt-3 text-xs break-all text-tertiary">{RELEASES_PAGE_URL}</p>
      </Card>
    </main>
  );
}
