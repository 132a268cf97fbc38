// Page -> shell -> page round trips through the app's invoke path, against a bare
// message handler that only answers (registered when WISPS_BENCH_ECHO is set).
const ipc = window.__WISPS_IPC__;
const echo = window.webkit.messageHandlers.echo;
const N = 2000;

async function time(fn) {
  for (let i = 0; i < 200; i++) await fn();  // warm-up
  const t0 = performance.now();
  for (let i = 0; i < N; i++) await fn();
  return ((performance.now() - t0) * 1000) / N;  // microseconds per call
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
return { invoke_us: invoke, bare_us: bare, invoke64_us: invoke64, bare64_us: bare64 };
