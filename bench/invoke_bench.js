// Page -> shell -> page round trips through the app's invoke path, against a bare
// message handler that only answers (registered when WISPS_BENCH_ECHO is set).
const ipc = window.__WISPS_IPC__;
const echo = window.webkit.messageHandlers.echo;
const N = 2000;

async function time(fn, n = N) {
  for (let i = 0; i < Math.min(200, n); i++) await fn();  // warm-up
  const t0 = performance.now();
  for (let i = 0; i < n; i++) await fn();
  return ((performance.now() - t0) * 1000) / n;  // microseconds per call
}
async function timeParallel(fn, inFlight) {
  const t0 = performance.now();
  for (let done = 0; done < N; done += inFlight) await Promise.all(Array.from({ length: inFlight }, fn));
  return ((performance.now() - t0) * 1000) / N;
}

const invoke = await time(() => ipc.invoke('plugin:app|version'));
const bare = await time(() => echo.postMessage('"0.9.5"'));
const invoke64 = await timeParallel(() => ipc.invoke('plugin:app|version'), 64);
const bare64 = await timeParallel(() => echo.postMessage('"0.9.5"'), 64);
const result = { invoke_us: invoke, bare_us: bare, invoke64_us: invoke64, bare64_us: bare64 };

// A text payload sent and answered whole; the bare handler gets the same message text and the
// page parses its answer, so both sides do the same page work.
for (const [name, bytes, n] of [['100b', 100, N], ['64kb', 64 * 1024, 200], ['1mb', 1024 * 1024, 30]]) {
  const payload = 'x'.repeat(bytes);
  result[`invoke_${name}_us`] = await time(() => ipc.invoke('bench_echo', { payload }), n);
  result[`bare_${name}_us`] = await time(
    () => echo.postMessage(JSON.stringify({ cmd: 'bench_echo', args: { payload } })).then((r) => JSON.parse(r)), n);
}
return result;
