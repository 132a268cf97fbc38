// Root view of the "visualizer" window (opened by the shell at the path /visualizer).
export function VisualizerWindow() {
  return (
    <main className="flex h-full items-center justify-center bg-black p-6">
      <p className="font-cyber text-lg font-semibold tracking-widest text-text-secondary uppercase">
        The audio visualizer will appear here
      </p>
    </main>
  );
}
