// A bundle at version 1.0.0, run from a folder outside the repository, updates itself from the
// local update server: a copy signed with another key, a tampered copy and a genuine archive
// signed as an older version but offered as 1.1.0 are refused with nothing changed; an archive
// offered as that older version is not offered, and installing it anyway is refused; the genuine
// one is downloaded, verified and installed, and the app restarts as 1.1.0 from the same folder
// (the driver checks the folder afterwards).
const ipc = window.__WISPS_IPC__;
const version = await ipc.invoke('get_backend_version');
if (version === '1.1.0') {
  // The restarted app: the new bundle is in place.
  if (!(await ipc.invoke('is_heavy_bundle'))) throw new Error('the restarted app is not a bundle');
  return;
}
if (version !== '1.0.0') throw new Error('the bundle started at version ' + version);
if (!(await ipc.invoke('is_heavy_bundle'))) throw new Error('the bundle is not seen as one');

// The packaged backend answers: a new user can make an account.
await createAccount('e2e-update', 'Correct-Horse-42!');

const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
const offer = (mode) => ipc.invoke('plugin:fs|write_text_file', { path: home + '/update-mode', data: mode });
const card = () => [...document.querySelectorAll('button[aria-expanded]')].find((b) => visible(b) && b.textContent.includes('Software Updates'));
const section = () => card().parentElement;
const inSection = (text) => section().innerText.includes(text);
const sectionButton = (text) => waitFor('button "' + text + '" of the updates card', () => {
  const b = [...section().querySelectorAll('button')].find((el) => el.textContent.trim() === text);
  return b && !b.disabled ? b : null;
});

await click('Settings');
const head = await waitFor('the Software Updates card', card);
if (head.getAttribute('aria-expanded') !== 'true') head.click();
await waitFor('the installed version', () => inSection('1.0.0'));

// Refused: nothing changes and the app does not restart.
for (const [mode, text] of [
  ['bad-signature', 'Error: Failed to install update'],
  ['tampered', 'Error: Update verification failed: SHA-256 mismatch. The download may be corrupted.'],
  ['replay', 'Error: Failed to install update'],
]) {
  await offer(mode);
  (await sectionButton('Check for Updates')).click();
  await waitFor('the offer of 1.1.0 (' + mode + ')', () => inSection('Version 1.1.0 is ready to install'));
  (await sectionButton('Install Now')).click();
  await waitFor('"' + text + '"', () => inSection(text));
  await sectionButton('Install Now');
  const now = await ipc.invoke('get_backend_version');
  if (now !== '1.0.0') throw new Error('a refused update changed the bundle to ' + now);
}

// An older bundle is not offered, and the install refuses it when asked for it all the same.
await offer('older');
(await sectionButton('Check for Updates')).click();
await waitFor('no offer of the older bundle', () => inSection("You're running the latest version"));
const older = await ipc.invoke('check_heavy_update');
if (older.available) throw new Error('an older bundle was called available');
const olderPath = await ipc.invoke('download_heavy_update', { url: older.url });
const refusal = await ipc.invoke('install_heavy_update', { archivePath: olderPath }).then(
  () => 'installed',
  (error) => String(error),
);
if (!refusal.includes('is not newer than the installed 1.0.0')) throw new Error('the older bundle was not refused: ' + refusal);
if ((await ipc.invoke('get_backend_version')) !== '1.0.0') throw new Error('the older bundle changed the bundle');

// The genuine bundle: progress, verified, installed, restarted.
await offer('good');
(await sectionButton('Check for Updates')).click();
await waitFor('the offer of 1.1.0', () => inSection('Version 1.1.0 is ready to install'));
(await sectionButton('Install Now')).click();
await untilTheEnd('the app did not restart after the install');
