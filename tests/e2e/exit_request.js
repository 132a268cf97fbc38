// Quit requests while "main" exists are held and reach the page as "app-exit-requested".
// With nobody signed in the interface answers the first one with force_exit, so the driver's
// SIGTERMs end in exit status 0 (not the signal's 143) only through that handshake; this script
// calls force_exit itself should the interface not have done so.
const ipc = window.__WISPS_IPC__;
await new Promise((resolve) => ipc.listen('app-exit-requested', resolve));
await new Promise((resolve) => setTimeout(resolve, 2000));
await ipc.invoke('force_exit');
throw new Error('force_exit returned');
