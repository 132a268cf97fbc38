// Waits until the development speech server that the app started has recorded itself, and leaves
// a copy of its record in HOME/tts-seen: once the app has ended, the driver checks that this
// server has ended too. The script joined after this one decides how the app ends.
const ipc = window.__WISPS_IPC__;
const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
const record = home + '/data/tts_server.pid';
while (!(await ipc.invoke('plugin:fs|exists', { path: record }))) await new Promise((resolve) => setTimeout(resolve, 50));
const text = await ipc.invoke('plugin:fs|read_text_file', { path: record });
await ipc.invoke('plugin:fs|write_text_file', { path: home + '/tts-seen', data: text });
