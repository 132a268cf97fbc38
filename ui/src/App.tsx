// Root of the main window. A themed frame until the sign-in gate takes its place.
export function App() {
  return (
    <main className="relative flex h-full items-center justify-center overflow-hidden bg-primary p-6">
      <div
        aria-hidden="true"
        className="pointer-events-none absolute inset-0 bg-[radial-gradient(ellipse_at_30%_20%,rgb(0_188_212/0.12),transparent_55%),radial-gradient(ellipse_at_75%_80%,rgb(180_124_255/0.12),transparent_55%)]"
      />
      <section className="glass-card relative w-full max-w-md px-10 py-12 text-center">
        <h1 className="font-display text-4xl font-bold tracking-[0.25em] text-accent-primary">WISPS</h1>
        <p className="mt-4 font-cyber text-lg font-semibold tracking-wide text-secondary">
          AI Identity &amp; Memory System
        </p>
      </section>
    </main>
  );
}
