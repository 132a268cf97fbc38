import { useEffect, useState } from "react";
import { Button } from "../shared/Button";
import { errorText } from "../shared/errorText";
import { SERVICE_ACCOUNTS_PAGE_URL } from "../shell/settings";
import { ExternalLink } from "./ExternalLink";
import type { ShowToast } from "./toast";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";
import { signInLoad } from "./signInLoads";

/** The path the page sends to clear the setting. */
export const NO_PATH = "none";

export function GoogleTtsCard({ toast }: { toast: ShowToast }) {
  const api = useSettingsApi();
  const userId = session.use((s) => s.userId);
  const [path, setPath] = useState("");
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!userId) return;
    setLoading(true);
    signInLoad("googleTtsPath", api.googleTtsPath)
      .then((answer) => setPath(typeof answer?.path === "string" ? answer.path : ""))
      .catch((err) => console.error("Failed to load Google TTS path:", err))
      .finally(() => setLoading(false));
  }, [userId]);

  const save = async (text: string) => {
    setSaving(true);
    try {
      const answer = await api.setGoogleTtsPath(text.trim() ? text : NO_PATH);
      // Only a stored path is reported as saved.
      if (answer?.success === true) toast("Google TTS credentials path saved");
      else toast(`Error saving path: ${String(answer?.error ?? "the backend did not save it")}`, "error");
    } catch (err) {
      console.error("Failed to save Google TTS path:", err);
      toast(`Error saving path: ${errorText(err)}`, "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <p className="text-sm text-secondary">
        Path to your Google Cloud service account JSON credentials file. Optional - only needed for Google Cloud TTS (30+ voices).
      </p>
      {loading ? (
        <p className="text-sm text-tertiary">Loading...</p>
      ) : (
        <>
          <input
            aria-label="Google credentials path"
            className="glass-input text-sm"
            placeholder="/path/to/your-service-account-key.json"
            value={path}
            onChange={(e) => setPath(e.target.value)}
          />
          <div className="flex gap-2">
            <Button size="sm" disabled={saving} onClick={() => void save(path)}>
              {saving ? "Saving..." : "Save Path"}
            </Button>
            <Button
              size="sm"
              variant="secondary"
              disabled={saving || !path}
              onClick={() => {
                setPath("");
                void save("");
              }}
            >
              Clear
            </Button>
          </div>
          <p className="text-xs text-tertiary">
            Get your service account JSON from:{" "}
            <ExternalLink url={SERVICE_ACCOUNTS_PAGE_URL} toast={toast}>
              Google Cloud Console
            </ExternalLink>
          </p>
        </>
      )}
    </>
  );
}
