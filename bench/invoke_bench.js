// Page -> shell -> page round trips through the app's invoke path, against a bare message
// handler that only answers (registered when WISPS_BENCH_ECHO is set, see shell/bench_hooks.hpp).
//
// Without a payload: an invoke whose reply comes back (plugin:app|version), one and 64 in flight.
// Both sides send the same message text and parse the answer, so the page's work is alike.
// With a payload of 100 B, 64 KB and 1 MB: the payload goes to the shell in an invoke and comes
// back as its answer, as it does through the bare echo.
//
// Side by side: each figure's calls are split into rounds that take turns with the bare handler's
// (the one that goes first alternates), and each side's median round is kept, so that a change of
// load on a shared machine falls on both sides alike instead of on whichever ran in that second.
const ipc = window.__WISPS_IPC__;
const echo = window.webkit.messageHandlers.echo;
const ROUNDS = 10;

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
async function serial(fn, n) {
  const t0 = performance.now();
  for (let i = 0; i < n; i++) await fn();
  return ((performance.now() - t0) * 1000) / n; // microseconds per call
}
async function parallel(fn, n, inFlight) {
  const t0 = performance.now();
  for (let done = 0; done < n; done += inFlight) await Promise.all(Array.from({ length: inFlight }, fn));
  return ((performance.now() - t0) * 1000) / n;
}
// [ours, bare] in microseconds per call, n calls each.
async function sideBySide(ours, bare, n, run = serial, inFlight = 1) {
  const perRound = Math.max(1, Math.round(n / ROUNDS));
  const warm = Math.max(2, Math.round(n / 10));
  await run(ours, warm, inFlight);
  await run(bare, warm, inFlight);
  const a = [], b = [];
  for (let r = 0; r < ROUNDS; r++) {
    if (r % 2 === 0) {
      a.push(await run(ours, perRound, inFlight));
      b.push(await run(bare, perRound, inFlight));
    } else {
      b.push(await run(bare, perRound, inFlight));
      a.push(await run(ours, perRound, inFlight));
    }
  }
  return [median(a), median(b)];
}

const N = 2000;
const result = {};
// The bare handler gets the message text an invoke sends and the page parses what comes back, as
// for the payloads below: both sides do the same page work and the figure is the shell's part.
const versionMessage = JSON.stringify({ cmd: 'plugin:app|version', args: {} });
const bareVersion = () => echo.postMessage(versionMessage).then((r) => JSON.parse(r));
[result.invoke_us, result.bare_us] = await sideBySide(() => ipc.invoke('plugin:app|version'), bareVersion, N);
[result.invoke64_us, result.bare64_us] = await sideBySide(
  () => ipc.invoke('plugin:app|version'), bareVersion, N, parallel, 64);

// A text payload sent and answered whole (the bench_echo command, registered with
// WISPS_BENCH_ECHO); the bare handler gets the same message text and the page parses its answer,
// so both sides do the same page work.
for (const [name, bytes, n] of [['100b', 100, N], ['64k', 64 * 1024, 200], ['1m', 1024 * 1024, 60]]) {
  const payload = 'x'.repeat(bytes);
  [result[`invoke_${name}_us`], result[`bare_${name}_us`]] = await sideBySide(
    () => ipc.invoke('bench_echo', { payload }),
    () => echo.postMessage(JSON.stringify({ cmd: 'bench_echo', args: { payload } })).then((r) => JSON.parse(r)), n);
}
// A real command row (dispatcher, worker, bridge, stand-in backend) against the bare handler that
// writes the same request line to a backend of its own and answers its reply on the main thread:
// the bare echo plus the operation's own time. Both read a fresh account's pending registrations.
const userId = 'bench-user';
const created = await ipc.invoke('create_user_account', { userId, password: 'bench-password-1' });
if (!created.success) throw new Error(`the bench account could not be made: ${created.error}`);
const backendEcho = window.webkit.messageHandlers.echo_backend;
let requestNumber = 0;
const bareRow = () => backendEcho.postMessage(JSON.stringify({
  args: [userId], command: 'list-pending-registrations', id: `bench_${++requestNumber}`, secrets: {},
})).then((line) => {
  const reply = JSON.parse(line);
  if (!Array.isArray(reply.result)) throw new Error(`the bench backend answered ${line}`);
  return reply.result;
});
await bareRow(); // the bare side's backend starts with its first message
[result.row_us, result.bare_row_us] = await sideBySide(
  () => ipc.invoke('list_pending_registrations', { userId }), bareRow, 400);
return result;
