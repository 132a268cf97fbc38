// Asks the driver for its signal (SIGTERM as a user quitting, SIGKILL as a crash would end the
// app) and waits for the app to end.
await ipc.invoke('plugin:fs|write_text_file', { path: home + '/signal-now', data: 'now' });
await new Promise(() => {});
