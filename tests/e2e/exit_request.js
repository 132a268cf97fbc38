// Quit requests while "main" exists are held and reach the page as "app-exit-requested"; the
// driver's SIGTERMs end in exit status 0 (not the signal's 143) only through that handshake.
// The script answers the request itself, so the shell's side is proven whether or not the
// interface (which answers with force_exit too when nobody is signed in) got there first.
const ipc = window.__WISPS_IPC__;
await new Promise((resolve) => ipc.listen('app-exit-requested', resolve));
await ipc.invoke('force_exit');
throw new Error('force_exit returned');
