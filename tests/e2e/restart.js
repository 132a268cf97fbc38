// "plugin:process|restart" answers, then the app ends and starts again: the first run leaves a
// mark and restarts, the second finds the mark and ends.
const ipc = window.__WISPS_IPC__;
const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
const mark = home + '/restarted';
if (await ipc.invoke('plugin:fs|exists', { path: mark })) return;
await ipc.invoke('plugin:fs|write_text_file', { path: mark, data: '' });
const answer = await ipc.invoke('plugin:process|restart');
if (answer !== null) throw new Error('restart answered ' + JSON.stringify(answer));
await untilTheEnd('the app is still running after the restart');
