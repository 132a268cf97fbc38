// The driver sends two quit requests: each is held and raises one "app-exit-requested";
// then force_exit ends the process with status 0.
const ipc = window.__WISPS_IPC__;
let seen = 0;
await new Promise((resolve) => ipc.listen('app-exit-requested', () => { if (++seen === 2) resolve(); }));
await new Promise((resolve) => setTimeout(resolve, 300));
if (seen !== 2) throw new Error('app-exit-requested seen ' + seen + ' times');
await ipc.invoke('force_exit');
throw new Error('force_exit returned');
