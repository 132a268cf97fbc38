// Waits until the driver has seen the development speech server that the app started (the driver
// reads its record in the data folder, which the page may not read, and leaves HOME/tts-seen):
// once the app has ended, the driver checks that this server has ended too. The script joined
// after this one decides how the app ends.
const ipc = window.__WISPS_IPC__;
const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
await until('the speech server to be seen', () => ipc.invoke('plugin:fs|exists', { path: home + '/tts-seen' }));
