// Ctrl+C in the terminal that runs the app sends SIGINT to its whole process group: the web
// process and the backend get it too. The app must still end, and everything it started with it,
// although the page that would answer the request to quit goes down with the same keypress.
const ipc = window.__WISPS_IPC__;
const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
await ipc.invoke('plugin:fs|write_text_file', { path: home + '/signal-now', data: 'now' });
await untilTheEnd('the app did not end on Ctrl+C');
