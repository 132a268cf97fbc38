// Stand-ins for the Dashboard's views that later work fills in. Each takes what the real view
// will be given and says what will be there.
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { modelDisplayName } from "../shared/modelDisplayName";
import type { Wisp } from "../shared/records";
import { session } from "../shell/ports";
import { useTabStore } from "../shell/tabs/tabStore";
import { useWispOrder } from "./useWispOrder";
import type { NewWispValues, WispConfigChanges } from "./wispActions";

interface DashboardProps {
  roster: Wisp[];
  onCreate: () => void;
  onDelete: (wisp: Wisp) => void;
  onUpdateConfig: (wispId: string, changes: WispConfigChanges) => Promise<void>;
  /** Opens the wisp's model settings. */
  onModelSettings?: (wisp: Wisp) => void;
}

/** The Dashboard's wisp cards, search, backups and wallet actions will be here; for now a plain list. */
export function DashboardPlaceholder({ roster, onCreate, onDelete, onModelSettings }: DashboardProps) {
  const userId = session.use((s) => s.userId);
  const switchTabAndSelect = useTabStore((s) => s.switchTabAndSelect);
  const ordered = useWispOrder(userId, roster);
  return (
    <div className="flex h-full flex-col gap-4 overflow-y-auto p-6">
      <div className="flex items-center justify-between">
        <p className="font-cyber text-lg text-tertiary">The wisp cards, backups and wallet actions will be here.</p>
        <Button size="sm" onClick={onCreate}>
          {roster.length === 0 ? "+ Create Your First Wisp" : "+ New Wisp"}
        </Button>
      </div>
      <ul aria-label="Your wisps" className="flex flex-col gap-2">
        {ordered.map((w) => (
          <li key={w.wisp_id}>
            <Card className="flex items-center justify-between px-4 py-3">
              <span>
                <span className="font-semibold text-primary">{w.name}</span>
                <span className="ml-3 text-sm text-tertiary">{modelDisplayName(w.ai_model)}</span>
              </span>
              <span className="flex gap-2">
                <Button size="sm" variant="secondary" onClick={() => switchTabAndSelect("dashboard", w.wisp_id)}>
                  Chat
                </Button>
                {onModelSettings && (
                  <Button size="sm" variant="secondary" onClick={() => onModelSettings(w)}>
                    Models
                  </Button>
                )}
                <Button size="sm" variant="danger" onClick={() => onDelete(w)}>
                  Delete
                </Button>
              </span>
            </Card>
          </li>
        ))}
      </ul>
    </div>
  );
}

interface CreateWizardProps {
  isOpen: boolean;
  onClose: () => void;
  onCreate: (values: NewWispValues) => Promise<void>;
  onWispsChange: () => Promise<void>;
}

/** The create-and-mint wizard will open here as a modal. */
export function CreateWispWizardPlaceholder({ isOpen, onClose }: CreateWizardProps) {
  if (!isOpen) return null;
  return (
    <div role="dialog" aria-modal="true" aria-label="Create a wisp" className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-6">
      <Card variant="elevated" className="w-full max-w-md bg-secondary p-6 text-center">
        <p className="font-cyber text-lg text-tertiary">The wizard that creates and mints a new wisp will be here.</p>
        <Button variant="ghost" onClick={onClose} className="mt-5">
          Close
        </Button>
      </Card>
    </div>
  );
}
