// The main page is shown, talks to the shell, and hears events sent through it.
const ipc = window.__WISPS_IPC__;
if (!ipc || ipc.label !== 'main') throw new Error('bridge missing or wrong label: ' + (ipc && ipc.label));
// The window was just shown; the page hears of it a moment later.
await waitFor('the main window to be shown', () => document.visibilityState === 'visible');
if (document.title !== 'Wisps - AI Identity & Memory System') throw new Error('title: ' + document.title);

let error;
try { await ipc.invoke('no_such_command', {}); } catch (e) { error = e; }
if (error !== 'Command no_such_command not found') throw new Error('unknown command answered: ' + JSON.stringify(error));
// WebKit takes the error as a C string: a NUL in the echoed name must not cut it short.
error = undefined;
try { await ipc.invoke('no\u0000such', {}); } catch (e) { error = e; }
if (error !== 'Command no\\u0000such not found') throw new Error('a name with a NUL answered: ' + JSON.stringify(error));

// Sent before anyone listens: the page bridge keeps it for the first listener.
await ipc.invoke('plugin:event|emit', { event: 'self-test-early', payload: [1, 2] });
const early = await new Promise((resolve) => ipc.listen('self-test-early', (e) => resolve(e.payload)));
if (JSON.stringify(early) !== '[1,2]') throw new Error('early event payload: ' + JSON.stringify(early));

const ping = new Promise((resolve) => {
  const unlisten = ipc.listen('self-test-ping', (e) => { unlisten(); resolve(e.payload); });
});
await ipc.invoke('plugin:event|emit', { event: 'self-test-ping', payload: { n: 1, text: 'é ✓' } });
const payload = await ping;
if (payload.n !== 1 || payload.text !== 'é ✓') throw new Error('event payload: ' + JSON.stringify(payload));

error = undefined;
try { await ipc.invoke('plugin:event|emit', { event: 'bad name!', payload: null }); } catch (e) { error = e; }
if (!error) throw new Error('an invalid event name was accepted');

if (await ipc.invoke('plugin:app|version') !== '0.9.5') throw new Error('version');

// A message nested far deeper than any real call is refused, not a crash of the app.
error = undefined;
const deep = '{"cmd":"list_wisps","args":' + '['.repeat(100000) + ']'.repeat(100000) + '}';
try { await window.webkit.messageHandlers.ipc.postMessage(deep); } catch (e) { error = e && e.message !== undefined ? e.message : e; }
if (error !== 'Invalid command message') throw new Error('deep message answered: ' + error);

// Commands that need no backend, and one the backend answers (development mode: the stand-in).
const bundleDir = await ipc.invoke('get_bundle_dir');
if (typeof bundleDir !== 'string' || !bundleDir.startsWith('/')) throw new Error('bundle dir: ' + bundleDir);
const diagnostics = await ipc.invoke('get_backend_diagnostics');
// Development mode: the stand-in's bridge script is the backend in use, found and answering, so
// the account wizard never adds "Backend not found" to a refusal.
if (diagnostics.backend_found !== true || diagnostics.is_dev_mode !== true || diagnostics.test_run_success !== true ||
    !String(diagnostics.backend_path).endsWith('/gui_bridge.py')) {
  throw new Error('diagnostics: ' + JSON.stringify(diagnostics));
}
if (!document.querySelector('#root').children.length) throw new Error('the interface did not render');
// Let fonts and the first frame settle before the snapshot.
await document.fonts.ready;
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
