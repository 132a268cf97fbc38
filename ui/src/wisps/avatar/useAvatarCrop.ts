import { useState } from "react";
import { cropToSquarePng, pickPicture, type CropArea } from "./picture";
import { wispsApi } from "../api";

/**
 * Choosing a picture and cropping it into a saved avatar file, for every screen that sets a
 * wisp's avatar. `use` takes the saved file's path and answers a refusal text (the cropper stays
 * open and shows it) or null (done: the cropper closes); a failure shows `failureText`.
 */
export function useAvatarCrop(use: (path: string) => Promise<string | null>, failureText: (err: unknown) => string) {
  const [source, setSource] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const choose = async () => {
    setProblem(null);
    try {
      const picked = await pickPicture();
      if (!picked) return;
      if ("problem" in picked) setProblem(picked.problem);
      else setSource(picked.url);
    } catch (err) {
      console.error("Failed to open file dialog:", err);
    }
  };

  const save = async (area: CropArea) => {
    if (!source) return;
    setBusy(true);
    setProblem(null);
    try {
      const base64 = await cropToSquarePng(source, area);
      const path = await wispsApi.now.saveCroppedAvatar(base64);
      const refusal = await use(path);
      if (refusal === null) setSource(null);
      else setProblem(refusal);
    } catch (err) {
      setProblem(failureText(err));
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    setSource(null);
    setProblem(null);
  };

  /** What the crop dialog needs while a picture is chosen; null when there is none. */
  const dialog = source === null ? null : { image: source, busy, error: problem, onCancel: cancel, onConfirm: (area: CropArea) => void save(area) };
  return { source, problem, dialog, choose, clearProblem: () => setProblem(null) };
}
