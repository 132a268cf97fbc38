/** A one-line status ("Starting Wisps...") centred on the page background. */
export function StatusScreen({ text }: { text: string }) {
  return (
    <main className="flex h-full items-center justify-center bg-primary">
      <p role="status" className="font-display text-xl tracking-widest text-accent-primary">
        {text}
      </p>
    </main>
  );
}
