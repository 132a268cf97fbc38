// Settings as a new user meets them: an API key saved, tested and deleted; a model pulled from
// the local model server with its progress seen to the end, and a failing pull's error shown; the
// anchoring thresholds held to 5-50; auto-lock switched on and the master password changed, then
// used to sign in. Against the stand-in backend and the fake model server.
const user = 'e2e-settings';
const password = 'Correct-Horse-42!';
const newPassword = 'Battery-Staple-77!';

await createAccount(user, password);

// The browser's confirmation dialog would block the script: answer yes.
window.confirm = () => true;

const screen = () => document.querySelector('[data-screen="settings"]');
const inScreen = (text) => screen() && screen().innerText.includes(text);
const setValue = (input, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const rowButton = (row, text) => waitFor('button "' + text + '" of ' + row.dataset.provider, () => {
  const b = [...row.querySelectorAll('button')].find((el) => el.textContent.trim() === text);
  return b && !b.disabled ? b : null;
});
const toast = (text) => waitFor('the toast "' + text + '"', () => {
  const t = document.querySelector('[data-toast]');
  return t && t.textContent.includes(text) ? t : null;
});

// A card's head reads its title followed by the open/close arrow.
const openCard = async (title) => {
  const head = await waitFor('the card "' + title + '"', () =>
    [...document.querySelectorAll('button[aria-expanded]')].find((b) => visible(b) && b.textContent.trim().startsWith(title)));
  if (head.getAttribute('aria-expanded') !== 'true') head.click();
};

await click('Settings');
await waitFor('the settings screen', () => inScreen('Configure API keys and global preferences'));

// --- API key: save, test the stored key, delete
await openCard('🔑 API Keys');
const openai = await waitFor('the OpenAI row', () => document.querySelector('[data-provider="openai"]'));
setValue(openai.querySelector('input'), 'sk-e2eDistinctiveTestKey123');
(await rowButton(openai, 'Save')).click();
await toast('OpenAI API key saved successfully');
await waitFor('the configured mark', () => openai.innerText.includes('✓'));
if (openai.querySelector('input').value !== '') throw new Error('the key field was not emptied after saving');

// A blank field tests the stored key.
setValue(openai.querySelector('input'), '   ');
(await rowButton(openai, 'Test')).click();
await toast('OpenAI: Key format looks valid');
await waitFor('the Valid badge', () => openai.innerText.includes('Valid'));

(await rowButton(openai, 'Delete')).click();
await toast('OpenAI API key deleted');
await waitFor('the configured mark to go', () => !openai.innerText.includes('Delete'));

// --- Local models: the list, a pull with progress, a failing pull
await openCard('📦 Local Models');
await waitFor('the installed model', () => document.querySelector('[data-model="llama3.2:1b"]'));
await type('model:tag', 'tiny:1b');
await click('Download');
await waitFor('the pulled model to be listed', () => document.querySelector('[data-model="tiny:1b"]'));
await waitFor('the progress box to close', () => !document.querySelector('[data-pull-progress]'));

await type('model:tag', 'fail-model:1b');
await click('Download');
await toast('Failed to pull fail-model:1b: Ollama pull failed: pull model manifest: file does not exist');
await waitFor('the buttons to come back', () => !document.querySelector('[data-pull-progress]'));

// A stalled pull holds its last progress on screen until the stall ends it: there a size shows,
// whatever the machine's load (a pull that runs through may render its steps in one pass).
await type('model:tag', 'stall-model:1b');
await click('Download');
await waitFor('progress with a size', () => {
  const box = document.querySelector('[data-pull-progress]');
  return box && box.innerText.includes('MB /') ? box : null;
});
await toast('Failed to pull stall-model:1b: Stream error:');
await click('Update All Ollama Models');
await waitFor('"Update All" to finish', () => byText('button', 'Update All Ollama Models'));

// --- Anchoring thresholds, held to 5-50
await openCard('⚓ Anchor & Backup');
const threshold = await waitFor('the individual threshold', () => document.querySelector('[aria-label="Individual anchor threshold"]'));
const commitThreshold = async (text, expected) => {
  setValue(threshold, text);
  // Leaving the field commits it; the event is sent directly, as the window may lack focus.
  threshold.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  // Until the backend holds the value and the field shows it again.
  const deadline = waitDeadline();
  for (;;) {
    const stored = await window.__WISPS_IPC__.invoke('get_block_preferences', { userId: user });
    if (stored.individual_anchor_threshold === expected && threshold.value === String(expected) && !threshold.disabled) return;
    if (Date.now() > deadline)
      throw new Error('threshold ' + text + ': stored ' + stored.individual_anchor_threshold + ', expected ' + expected);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
};
await commitThreshold('75', 50);
await commitThreshold('3', 5);
await commitThreshold('20', 20);
await commitThreshold('abc', 5);

// --- Security: auto-lock on, then the master password changed and used
await openCard('🔐 Security');
const autoLock = await waitFor('the auto-lock switch', () => document.querySelector('[aria-label="Auto-Lock"]'));
if (autoLock.getAttribute('aria-checked') !== 'true') autoLock.click();
await textShown('Lock after inactivity:');
await click('10 min');
await type('Current password', password);
await type('New password (min 8 characters)', newPassword);
await type('Confirm new password', newPassword);
await click('Change Password');
await textShown('Password changed successfully.');

await signInAgain(user, newPassword, 0);
