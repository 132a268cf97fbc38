// Ends the app the way the interface does after its exit handshake.
await ipc.invoke('force_exit');
throw new Error('force_exit returned');
