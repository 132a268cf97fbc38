import { Button } from "./Button";

/** The closing row of a settings dialog: "Cancel" leaves, "Save Changes" keeps what was changed. */
export function SaveCancel({ saving, onSave, onCancel }: { saving: boolean; onSave: () => void; onCancel: () => void }) {
  return (
    <div className="flex justify-end gap-2">
      <Button variant="secondary" size="sm" onClick={onCancel}>
        Cancel
      </Button>
      <Button size="sm" loading={saving} onClick={onSave}>
        Save Changes
      </Button>
    </div>
  );
}
