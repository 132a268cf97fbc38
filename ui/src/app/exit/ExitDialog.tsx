import { Button } from "../../shared/Button";
import { cx } from "../../shared/cx";
import { Modal } from "../../shared/Modal";
import { useExitStore, type AnchorFailure } from "./exitStore";

/** The save-your-conversation dialog of the exit, over the whole window. */
export function ExitDialog() {
  const { dialogOpen, failures } = useExitStore();
  if (!dialogOpen) return null;
  return (
    <Modal
      title={failures ? "Some Conversations Were Not Saved" : "Save Your Conversation?"}
      titleClassName={cx("text-2xl", failures ? "text-accent-warning" : "text-accent-primary")}
      overlayClassName="z-[900] bg-black/70"
      width="xl"
      padding="roomy"
    >
      {failures ? <UnsavedReport failures={failures} /> : <SaveOrDiscard />}
    </Modal>
  );
}

function SaveOrDiscard() {
  const { busy, error, anchorAll, discardAll, cancel } = useExitStore();
  return (
    <>
      <p className="mt-3 text-secondary">
        You have active session blocks. Would you like to save them to permanent memory or discard them?
      </p>
      <div className="mt-5 flex flex-col gap-3">
        <div className="rounded-lg border border-accent-success/30 bg-accent-success/10 p-3">
          <p className="font-semibold text-accent-success">💾 Anchor (Save)</p>
          <p className="mt-1 text-sm text-secondary">
            Saves session blocks to permanent memory. Your conversation history will be encrypted and stored on the blockchain.
          </p>
        </div>
        <div className="rounded-lg border border-accent-danger/30 bg-accent-danger/10 p-3">
          <p className="font-semibold text-accent-danger">🗑️ Discard</p>
          <p className="mt-1 text-sm text-secondary">Deletes all session blocks. Your conversation will be lost permanently.</p>
        </div>
      </div>
      {error && (
        <p role="alert" className="mt-4 text-sm text-accent-danger">
          {error}
        </p>
      )}
      <div className="mt-6 flex gap-3">
        <Button onClick={() => void anchorAll()} disabled={busy !== null} className="flex-1">
          {busy === "anchor" ? "Saving..." : "Anchor"}
        </Button>
        <Button variant="danger" onClick={() => void discardAll()} disabled={busy !== null} className="flex-1">
          {busy === "discard" ? "Discarding..." : "Discard"}
        </Button>
        <Button variant="ghost" onClick={cancel} disabled={busy !== null} className="flex-1">
          Cancel
        </Button>
      </div>
    </>
  );
}

/** After Anchor, when some sessions were not saved: the user decides whether to exit regardless. */
function UnsavedReport({ failures }: { failures: AnchorFailure[] }) {
  const { exitAnyway, cancel } = useExitStore();
  return (
    <>
      <p className="mt-3 text-secondary">
        The session blocks of {failures.length === 1 ? "this wisp" : "these wisps"} could not be saved to permanent memory:
      </p>
      <ul aria-label="Unsaved sessions" className="mt-4 flex flex-col gap-2">
        {failures.map((f) => (
          <li key={f.wispId} className="rounded-lg border border-accent-warning/30 bg-accent-warning/10 p-3 text-sm">
            <span className="font-semibold text-primary">{f.name}</span>
            <span className="text-secondary">: {f.error}</span>
          </li>
        ))}
      </ul>
      <p className="mt-4 text-sm text-tertiary">Cancel keeps Wisps open, so you can try again.</p>
      <div className="mt-6 flex gap-3">
        <Button variant="danger" onClick={() => void exitAnyway()} className="flex-1">
          Exit anyway
        </Button>
        <Button variant="ghost" onClick={cancel} className="flex-1">
          Cancel
        </Button>
      </div>
    </>
  );
}
