import { Button } from "../../shared/Button";
import { Card } from "../../shared/Card";
import { errorText } from "../../shared/errorText";

/** Shown when the roster could not be loaded; "Retry" loads it again. */
export function ConnectionErrorScreen({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  return (
    <main className="flex h-full items-center justify-center bg-primary p-6">
      <Card className="w-full max-w-xl p-8">
        <h1 className="font-display text-2xl font-bold text-accent-danger">Connection Error</h1>
        <p className="mt-4 text-secondary">Failed to connect to Python backend:</p>
        <pre className="mt-3 max-h-64 overflow-auto rounded-lg bg-tertiary p-4 font-mono text-sm whitespace-pre-wrap text-primary">
          {errorText(error)}
        </pre>
        <Button className="mt-6" onClick={onRetry}>
          Retry
        </Button>
      </Card>
    </main>
  );
}
