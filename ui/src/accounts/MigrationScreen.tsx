import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import type { Migration } from "./gate/gateStore";
import { GlowBackdrop } from "../shared/GlowBackdrop";

interface MigrationScreenProps {
  migration: Migration;
  migrating: boolean;
  onMigrate: () => void;
  onSkip: () => void;
}

/** Offers to move the accounts of an older installation into the current data directory. */
export function MigrationScreen({ migration, migrating, onMigrate, onSkip }: MigrationScreenProps) {
  return (
    <main className="relative flex h-full items-center justify-center overflow-hidden bg-primary p-6">
      <GlowBackdrop colors={["bg-accent-primary/15", "bg-accent-secondary/15"]} pulse />
      <Card className="relative w-full max-w-lg p-10">
        <h1 className="text-center font-display text-4xl font-bold tracking-[0.25em] text-accent-primary">WISPS</h1>
        <h2 className="mt-3 text-center font-cyber text-xl font-semibold text-secondary">Data Migration Required</h2>
        <p className="mt-6 text-secondary">
          We found existing account data from a previous installation that needs to be migrated to the new data
          directory.
        </p>
        <div className="mt-4 rounded-lg border border-glass-border bg-tertiary/60 p-4">
          <p className="text-sm font-medium text-primary">Accounts found:</p>
          <ul className="mt-2 list-inside list-disc text-sm text-accent-primary">
            {migration.users.map((u) => (
              <li key={u}>{u}</li>
            ))}
          </ul>
        </div>
        <p className="mt-3 text-xs break-all text-tertiary">From: {migration.dataDir}</p>
        <div className="mt-8 flex flex-col gap-3">
          <Button onClick={onMigrate} disabled={migrating} className="w-full">
            {migrating ? "Migrating..." : "Migrate My Data"}
          </Button>
          <Button variant="ghost" onClick={onSkip} disabled={migrating} className="w-full">
            Skip (start fresh)
          </Button>
        </div>
      </Card>
    </main>
  );
}
