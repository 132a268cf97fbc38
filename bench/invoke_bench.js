// Page -> shell -> page round trips through the app's invoke path, against a bare
// message handler that only answers (registered when WISPS_BENCH_ECHO is set).
//
// Without a payload: an invoke whose reply comes back (plugin:app|version), one and 64 in flight.
// With a payload of 100 B, 64 KB and 1 MB: the payload goes to the shell in an invoke and comes
// back as its answer, as it does through the bare echo.
const ipc = window.__WISPS_IPC__;
const echo = window.webkit.messageHandlers.echo;

async function time(fn, n) {
  for (let i = 0; i < Math.max(2, n / 10); i++) await fn(); // warm-up
  const t0 = performance.now();
  for (let i = 0; i < n; i++) await fn();
  return ((performance.now() - t0) * 1000) / n; // microseconds per call
}
async function timeParallel(fn, inFlight, n) {
  const t0 = performance.now();
  for (let done = 0; done < n; done += inFlight) await Promise.all(Array.from({ length: inFlight }, fn));
  return ((performance.now() - t0) * 1000) / n;
}

const N = 2000;
const result = {
  invoke_us: await time(() => ipc.invoke('plugin:app|version'), N),
  bare_us: await time(() => echo.postMessage('"0.9.5"'), N),
  invoke64_us: await timeParallel(() => ipc.invoke('plugin:app|version'), 64, N),
  bare64_us: await timeParallel(() => echo.postMessage('"0.9.5"'), 64, N),
};

// A text payload sent and answered whole (the bench_echo command, registered with
// WISPS_BENCH_ECHO); the bare handler gets the same message text and the page parses its answer,
// so both sides do the same page work.
for (const [name, bytes, n] of [['100b', 100, N], ['64k', 64 * 1024, 200], ['1m', 1024 * 1024, 30]]) {
  const payload = 'x'.repeat(bytes);
  result[`invoke_${name}_us`] = await time(() => ipc.invoke('bench_echo', { payload }), n);
  result[`bare_${name}_us`] = await time(
    () => echo.postMessage(JSON.stringify({ cmd: 'bench_echo', args: { payload } })).then((r) => JSON.parse(r)), n);
}
return result;
