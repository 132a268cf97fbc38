// The main page's built-in operations pass the permission table; refused ones fail with the
// table's texts; local files load only from within the local-file scope.
const ipc = window.__WISPS_IPC__;
const refusal = async (cmd, args) => {
  try { await ipc.invoke(cmd, args); } catch (e) { return e; }
  throw new Error(cmd + ' was allowed');
};
const expect = (what, got, want) => {
  if (JSON.stringify(got) !== JSON.stringify(want)) throw new Error(what + ': ' + JSON.stringify(got));
};

expect('version', await ipc.invoke('plugin:app|version'), '0.9.5');
const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==';
await ipc.invoke('plugin:fs|write_file', { path: home + '/dot.png', data: png });
expect('exists', await ipc.invoke('plugin:fs|exists', { path: home + '/dot.png' }), true);
// The backend's data folder (here in a visible part of the home folder) is the app's own: the
// file operations do not reach it; its pictures come to the page through the local-file protocol.
expect('data folder', await refusal('plugin:fs|write_file', { path: home + '/data/dot.png', data: png }),
       'forbidden path: ' + home + '/data/dot.png');
expect('database', await refusal('plugin:fs|read_file', { path: home + '/data/wisps.sqlite3' }),
       'forbidden path: ' + home + '/data/wisps.sqlite3');
if (!(await ipc.invoke('create_user_account', { userId: 'perm-user', password: 'Perm-Pass-42' })).success) throw new Error('account');
const wisp = await ipc.invoke('create_wisp', {
  userId: 'perm-user', name: 'Dot', genesisPrompt: 'A dot.', aiProvider: 'openai', aiModel: 'gpt-4o', voiceModel: '',
  ownerPubkey: '', password: 'Perm-Pass-42', encryptGenesis: false, favoriteColor: '#00ff88', generateAvatar: true,
});

expect('window close', await refusal('plugin:window|close'), 'Command plugin:window|close not allowed by ACL');
expect('unknown plugin', await refusal('plugin:nosuch|op'), 'Command plugin:nosuch|op not allowed by ACL');
expect('outside fs scope', await refusal('plugin:fs|read_file', { path: '/etc/hostname' }), 'forbidden path: /etc/hostname');
expect('home folder', await refusal('plugin:fs|remove', { path: home, options: { recursive: true } }), 'forbidden path: ' + home);
expect('home folder kept', await ipc.invoke('plugin:fs|exists', { path: home + '/dot.png' }), true);
expect('hidden file', await refusal('plugin:fs|read_text_file', { path: home + '/.bashrc' }), 'forbidden path: ' + home + '/.bashrc');
expect('opener scope', await refusal('plugin:opener|open_url', { url: 'file:///etc/passwd' }), 'Not allowed to open url file:///etc/passwd');

// The app's data folder is served to the page; the rest of the home folder is not.
const load = (path) => new Promise((resolve) => {
  const img = new Image();
  img.onload = () => resolve(img.naturalWidth);
  img.onerror = () => resolve('error');
  img.src = 'asset://localhost/' + encodeURIComponent(path);
});
expect('image in the data folder', await load(wisp.avatar_local_path), 144);
expect('image outside the local-file scope', await load(home + '/dot.png'), 'error');

const size = await ipc.invoke('plugin:window|inner_size');
if (!(size.width > 0 && size.height > 0)) throw new Error('inner size: ' + JSON.stringify(size));
expect('visible', await ipc.invoke('plugin:window|is_visible'), true);
const monitor = await ipc.invoke('plugin:window|current_monitor');
if (!monitor || !(monitor.size.width > 0) || monitor.scaleFactor < 1) throw new Error('monitor: ' + JSON.stringify(monitor));
