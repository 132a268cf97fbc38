// A wisp's relationships as conversations make them: the owner relationship is there from the
// wisp's creation and a chat turn gives it a timeline; a clearance profile and an override set
// from the card are still there after signing in again; the two relationship sections of
// Settings; a node dragged in the network view is stored where it was left, for this wisp.
const user = 'e2e-relations';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;
let step = 'start';
try {

await createAccount(user, password);
const ada = await whenAllowed('creating Ada', () => ipc.invoke('create_wisp', {
  userId: user, password, name: 'Ada', genesisPrompt: 'You are Ada.', aiProvider: 'openai', aiModel: 'gpt-4o',
  voiceModel: '', ownerPubkey: '', encryptGenesis: false, favoriteColor: '#00ff88', avatarFile: null,
  generateAvatar: false, avatarStyle: null,
}));
// One chat turn: an exchange between the owner and the wisp.
await whenAllowed('talking to Ada', () => ipc.invoke('send_message', { userId: user, wispId: ada.wisp_id, password, message: 'Thanks for the help!' }));

const panel = () => document.querySelector('[data-screen="relationships"]');
const openTab = async (label) => (await waitFor('the ' + label + ' tab', () =>
  [...document.querySelectorAll('nav[aria-label="Tabs"] button')].find((b) => b.textContent.trim().endsWith(label)))).click();
// The roster toggles a wisp's selection, and the tab may still hold it from before.
const chooseAda = async () => {
  if (panel() && panel().innerText.includes("Ada's Relationships")) return;
  const card = await waitFor('the roster card of Ada', () =>
    [...document.querySelectorAll('aside[aria-label="Roster"] li')].find((li) => li.innerText.includes('Ada')));
  card.firstElementChild.click();
};
const ownerCard = () => waitFor('the owner card', () => panel().querySelector('[data-relationship="' + user + '"]'));
const openOwnerCard = async () => {
  const head = (await ownerCard()).querySelector('button[aria-expanded]');
  if (head.getAttribute('aria-expanded') !== 'true') head.click();
  return ownerCard();
};

step = 'first sign-in';
await signInAgain(user, password, 1);
await openTab('Relationships');
await chooseAda();
await waitFor('the owner group', () => panel().innerText.includes('👑 Owner (1)'));
let card = await openOwnerCard();
if (!card.innerText.includes('👤 You')) throw new Error('the owner card is not marked as the user');

// The chat turn left a point on the owner relationship's timeline.
(await waitFor('Show Detailed Metrics', () => [...card.querySelectorAll('button')].find((b) => b.textContent === 'Show Detailed Metrics'))).click();
await waitFor('the timeline chart', () => card.querySelector('[data-chart="timeline"]'));
await waitFor('one message each way', () => card.innerText.includes('Sent:\n1') || /Sent:\s*1/.test(card.innerText));

// Clearance: a profile from the selector, then an override from the dialog.
card.querySelector('[aria-label="Clearance profile"]').click();
(await waitFor('the Extended profile', () => document.querySelector('[role="menu"] [data-profile="trusted"]'))).click();
await waitFor('the profile shown as Extended', () => card.querySelector('[aria-label="Clearance profile"]').textContent.includes('Extended'));
card.querySelector('[aria-label="Clearance profile"]').click();
(await waitFor('Customize overrides...', () => [...document.querySelectorAll('[role="menu"] button')].find((b) => b.textContent.includes('Customize overrides...')))).click();
const dialog = await waitFor('the overrides dialog', () => document.querySelector('[role="dialog"][aria-label="Clearance Overrides"]'));
dialog.querySelector('[data-field="denials:medical"]').click();
[...dialog.querySelectorAll('button')].find((b) => b.textContent.includes('Save Changes')).click();
await waitFor('the dialog to close', () => !document.querySelector('[role="dialog"][aria-label="Clearance Overrides"]'));
await waitFor('the restriction on the card', () => card.innerText.includes('- Restricted: medical'));

step = 'after clearance';
// Both are the backend's now: they come back after signing in again.
await signInAgain(user, password, 1);
await openTab('Relationships');
await chooseAda();
card = await openOwnerCard();
await waitFor('Extended after signing in again', () => card.querySelector('[aria-label="Clearance profile"]').textContent.includes('Extended'));
await waitFor('the restriction after signing in again', () => card.innerText.includes('- Restricted: medical'));

step = 'settings';
// Settings: the difficulty and the wisp's trust personality.
await openTab('Settings');
const section = async (title) => {
  const head = await waitFor('the section ' + title, () =>
    [...document.querySelectorAll('[data-screen="settings"] button[aria-expanded]')].find((b) => b.textContent.includes(title)));
  if (head.getAttribute('aria-expanded') !== 'true') head.click();
};
await section('💞 Relationship Difficulty');
await waitFor('the current difficulty', () => document.querySelector('[data-current-difficulty]')?.textContent === 'LONG');
await click('⚡ Quick');
await waitFor('QUICK as the difficulty', () => document.querySelector('[data-current-difficulty]')?.textContent === 'QUICK');
await section('🎭 Trust Personality');
await click('🔬 Analytical');
await textShown('Trust personality updated to "analytical"');
const stored = await ipc.invoke('get_trust_personality', { userId: user, wispId: ada.wisp_id, password });
if (stored.trust_profile !== 'analytical') throw new Error('stored trust profile: ' + JSON.stringify(stored));

await openTab('Relationships');
step = 'network';
// The network view: drag the owner's node.
const nodePosition = () => {
  const el = document.querySelector('.react-flow__node[data-id="' + user + '"]');
  const m = el && /translate\(([-\d.]+)px,\s*([-\d.]+)px\)/.exec(el.style.transform);
  return m ? { x: Math.round(Number(m[1])), y: Math.round(Number(m[2])) } : null;
};
await click('🌐 Network');
await waitFor('the network stats', () => panel().querySelector('[data-network-stats]') && panel().innerText.includes('Relationships: 1'));
const before = await waitFor('the owner node', nodePosition);
const handle = document.querySelector('[data-network-node="' + user + '"]');
const box = handle.getBoundingClientRect();
const at = (x, y) => ({ bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button: 0, buttons: 1 });
const startX = box.left + box.width / 2;
const startY = box.top + box.height / 2;
handle.dispatchEvent(new MouseEvent('mousedown', at(startX, startY)));
for (let i = 1; i <= 5; i++) window.dispatchEvent(new MouseEvent('mousemove', at(startX + i * 12, startY + i * 8)));
window.dispatchEvent(new MouseEvent('mouseup', at(startX + 60, startY + 40)));
const moved = await waitFor('the node to move', () => {
  const p = nodePosition();
  return p && (p.x !== before.x || p.y !== before.y) ? p : null;
});
await waitFor('the positions to be stored', () => localStorage.getItem('network-view-' + ada.wisp_id + '-positions'));

// Every node's position is kept for this wisp; the view reads them whenever it shows again.
const layout = JSON.parse(localStorage.getItem('network-view-' + ada.wisp_id + '-positions'));
if (Math.round(layout[user].x) !== moved.x || Math.round(layout[user].y) !== moved.y || !layout[ada.wisp_id])
  throw new Error('stored positions: ' + JSON.stringify(layout) + ', node at ' + JSON.stringify(moved));
} catch (e) {
  throw new Error('[' + step + '] ' + (e && e.message));
}
