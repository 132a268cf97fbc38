// Account backups as a user makes them, in two runs of the app that share HOME but not the data
// folder. First run: a wisp with a conversation is backed up to a file and to IPFS from the
// Dashboard, deleted, and restored from the IPFS backup listed through the Pinata account. Second
// run, in a fresh data folder: the sign-in screen restores the account from the file, and after
// signing in the wisp and its conversation are back; then a second account there restores the same
// file and is told the wisp belongs to the first. Native file dialogs cannot be clicked under
// Xvfb: the runner names the backup file, which answers them (--file-choice); everything else is
// the page's own path, clicked.
const user = 'e2e-backup';
const password = 'Correct-Horse-42!';
const jwt = 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJlMmUifQ.c2lnbmF0dXJl';
const said = 'Remember the lighthouse on the cliff';
const ipc = window.__WISPS_IPC__;
const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
const firstRunMark = home + '/first-run-done';
const secondRun = await ipc.invoke('plugin:fs|exists', { path: firstRunMark });
// The local test wallet's key, the same in both runs, so its signatures are too.
window.__WISPS_TEST_WALLET__ = { key: '22'.repeat(32) };

const closeMessage = async (text) => {
  await textShown(text);
  await click('OK');
};
const loaded = (n) => textShown('WISPS (' + n + ' loaded)');

if (!secondRun) {
  await createAccount(user, password);
  const wisp = await whenAllowed('creating Ada', () => ipc.invoke('create_wisp', {
    userId: user, password, name: 'Ada', genesisPrompt: 'You are Ada.', aiProvider: 'openai', aiModel: 'gpt-4o',
    voiceModel: '', ownerPubkey: '', encryptGenesis: true, favoriteColor: '#00ff88', avatarFile: null,
    generateAvatar: false, avatarStyle: null,
  }));
  await whenAllowed('talking with Ada', () =>
    ipc.invoke('send_message', { userId: user, wispId: wisp.wisp_id, message: said, password }));
  await whenAllowed('saving the Pinata key', () =>
    ipc.invoke('save_api_key', { userId: user, password, provider: 'pinata_jwt', apiKey: jwt }));
  // Signing in again loads the roster and the account's Pinata key.
  await click('Logout');
  await type('Username', user);
  await type('Enter your master password', password);
  await click('Sign In');
  await loaded(1);

  await click('Backup');
  await click('Create Backup');
  await closeMessage('Account backup saved!');

  await click('☁ IPFS Backup');
  await click('Backup Now');
  await closeMessage('All Wisps backed up to IPFS!');

  await click('Delete');
  await type('Master password', password);
  // The test wallet holds coins: deleting without a sweep waits for the user's word that they are lost.
  await textShown('Wallet balance: ');
  const deleteButton = await waitFor('the Delete Wisp button', () => byText('button', 'Delete Wisp'));
  if (!deleteButton.disabled) throw new Error('a wisp holding coins could be deleted without confirming their loss');
  (await waitFor('the loss box', () => inputFor('Delete without sweeping'))).click();
  await click('Delete Wisp');
  await loaded(0);
  await textShown('No Wisps Yet');

  await click('Restore');
  await click('IPFS');
  await click('Pinata Account');
  await type('eyJhbGciOiJIUzI1NiIs...', jwt);
  await click('List Backups');
  await waitFor('the listed backup to be chosen', () => document.querySelector('input[type="radio"]:checked'));
  await type('Master password used to encrypt the backup', password);
  await click('🔗 Connect & Sign Wallet');
  // The Dashboard's restore shows the signer in brief: a tick and the address, then Clear Signature.
  await textShown('Clear Signature');
  await click('Restore from IPFS');
  await closeMessage('Restored from IPFS!');
  await loaded(1);
  await ipc.invoke('plugin:fs|write_text_file', { path: firstRunMark, data: '' });
  return;
}

// A fresh data folder: nobody to sign in as yet.
await click('Restore from Local File');
await click('Browse');
await waitFor('the chosen file', () => inputFor('Backup File') && inputFor('Backup File').value.endsWith('.wisp-backup'));
await type('Master password you used to log in', password);
const newPassword = 'New-Device-Pass-7';
await type('Master password for this device', newPassword);
await type('Confirm master password', newPassword);
await click('🔗 Connect Wallet');
await textShown('✓ Connected');
await click('Restore Account');
await closeMessage('Account restored successfully!');
await waitFor('the sign-in form filled in', () => inputFor('Username').value === user);
await click('Sign In');
await loaded(1);
await textShown('Ada');
// The restored wisp has no picture file: its card shows the initial, never a broken picture.
await waitFor('the card picture settled', () => {
  const img = document.querySelector('img[alt="Ada"]');
  return !img || (img.complete && img.naturalWidth > 0);
});
const [ada] = await ipc.invoke('list_wisps', { userId: user, password: newPassword });
const blocks = await ipc.invoke('get_wisp_blocks', { userId: user, wispId: ada.wisp_id, password: newPassword });
if (!JSON.stringify(blocks.session_blocks).includes(said)) throw new Error('the conversation did not come back: ' + JSON.stringify(blocks));

// A second account on this computer restores the same file: the wisp stays with the first account,
// and the restore says so by name instead of calling it already there.
await click('Logout');
const second = user + '-two';
await createAccount(second, password);
await click('Restore');
await click('Choose .wisp-backup file...');
await textShown('e2e-account.wisp-backup'); // the runner's answer to the open dialog
await type('Master password used to encrypt the backup', password);
await click('🔗 Connect & Sign Wallet');
await textShown('Clear Signature');
// The dialog's own "Restore", not the Dashboard's button of the same name behind it.
(await waitFor('the dialog\'s Restore button', () => [...document.querySelectorAll('[role="dialog"] button')]
  .find((b) => b.textContent.trim() === 'Restore' && !b.disabled))).click();
await textShown('Restore complete!');
await textShown('Ada was not restored: it belongs to the account "' + user + '" on this computer');
const box = document.querySelector('[data-testid="message-box"]');
if (box && box.textContent.includes('already existed')) throw new Error('a wisp of another account was called already there: ' + box.textContent);
await click('OK');
await loaded(0);
