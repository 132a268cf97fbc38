// A wisp switched to revolver mode with a pool of its own: the panel opens from the wisp's card, the
// save reaches the backend, the System State already read in the Blocks tab is renewed at once, and
// the chat header's badge names the mode.
const user = 'e2e-models';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);
await whenAllowed('saving the OpenAI key', () =>
  ipc.invoke('save_api_key', { userId: user, provider: 'openai', apiKey: 'sk-e2eDistinctiveTestKey123', password }));
const wisp = await ipc.invoke('create_wisp', {
  userId: user, password, name: 'Ada', genesisPrompt: 'You are Ada, a careful helper.', aiProvider: 'openai',
  aiModel: 'gpt-4o', voiceModel: 'kokoro:af_heart', ownerPubkey: '', encryptGenesis: false, favoriteColor: '#00ff88',
  avatarFile: null, generateAvatar: false, avatarStyle: null,
});
// The roster is read at sign-in.
await signInAgain(user, password, 1);

const tab = async (label) => (await waitFor('the ' + label + ' tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
  .find((b) => visible(b) && b.textContent.trim() === label))).click();
const rosterCard = (name) => waitFor('the roster card of ' + name,
  () => [...document.querySelectorAll('button[data-wisp-id]')].find((b) => visible(b) && b.textContent.includes(name)));
const settingsRow = () => [...document.querySelectorAll('[aria-label="System State"] li button')].find((b) => visible(b) && b.textContent.includes('Settings'));

// The Blocks tab reads Ada's chain state first (and keeps it for a minute): her model is chosen by hand.
await tab('Blocks');
(await rosterCard('Ada')).click();
const systemState = await waitFor('the System State panel', () => [...document.querySelectorAll('[aria-label="System State"]')].find(visible));
systemState.querySelector('button').click();
await waitFor('the Settings section saying Manual', () => settingsRow() && settingsRow().textContent.includes('Manual'));

await tab('Dashboard');
(await waitFor('the card\'s model settings button', () =>
  [...document.querySelectorAll('button[title="Model settings (Lock / Revolver mode)"]')].find(visible))).click();
const dialog = await waitFor('the model settings', () => document.querySelector('[role="dialog"][aria-label="Model Settings"]'));
await waitFor('the models to load', () => !dialog.innerText.includes('Loading models...'));
if (!dialog.innerText.includes('Locked to: GPT-4o')) throw new Error('a new wisp should open in Manual on its model');
dialog.querySelector('[aria-label="Revolver"]').click();
const openai = await waitFor('the OpenAI group', () => dialog.querySelector('[data-pool-provider="openai"]'));
// An empty stored pool ticks every model; keep only GPT-4o.
await waitFor('every OpenAI model ticked', () => openai.innerText.includes('2/2'));
openai.querySelector('div').click();
const mini = await waitFor('the GPT-4o mini row', () =>
  [...openai.querySelectorAll('label')].find((l) => l.textContent.trim() === 'GPT-4o mini'));
mini.querySelector('input').click();
await waitFor('one model in the pool', () => dialog.innerText.includes('1 model selected for rotation'));
await click('Save Changes');
await waitFor('the panel to close', () => !document.querySelector('[aria-label="Model Settings"]'));

const prefs = await ipc.invoke('get_model_preferences', { userId: user, wispId: wisp.wisp_id, password });
if (!prefs.revolver_mode || prefs.autonomous_mode || prefs.model_locked) throw new Error('saved modes: ' + JSON.stringify(prefs));
if (JSON.stringify(prefs.revolver_mode_pool) !== '["openai:gpt-4o"]') throw new Error('saved pool: ' + prefs.revolver_mode_pool);

// Back in the Blocks tab, the change shows without waiting for the next periodic refresh.
await tab('Blocks');
await waitFor('the Settings section saying Revolver', () => settingsRow() && settingsRow().textContent.includes('Revolver'));
await tab('Dashboard');

// The wisp's own Chat button: it selects the wisp for the chat tab.
(await waitFor('the wisp\'s Chat button', () =>
  [...document.querySelectorAll('[aria-label="Your wisps"] button')].find((b) => b.textContent.trim() === 'Chat'))).click();
await waitFor('the revolver badge', () => {
  const badge = document.querySelector('[data-model-mode]');
  return badge && badge.offsetParent !== null && badge.dataset.modelMode === 'revolver' && badge.textContent.includes('Revolver');
});
