// The visualizer on a second display, as a user sets it up: on the wisp card's visualizer face the
// visualizer is switched on and sent to Monitor 2; while the wisp speaks (fake player) the
// visualizer window covers exactly that display, a style key reaches the saved settings, and the
// window closes when the speech stops. The virtual display has two monitors side by side:
// 1920x1080 at (0, 0) and 1280x720 at (1920, 0).
const user = 'e2e-visualizer';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);
await whenAllowed('making Echo', () => ipc.invoke('create_wisp', {
  userId: user, password, name: 'Echo', genesisPrompt: 'You are Echo.', aiProvider: 'openai', aiModel: 'gpt-4o',
  voiceModel: 'espeak', ownerPubkey: '', encryptGenesis: false, favoriteColor: '#33aaff', avatarFile: null,
  generateAvatar: false, avatarStyle: null,
}));
// Signing in again loads the wisp into the roster.
await signInAgain(user, password, 1);

// The two displays as the app lists them.
const { monitors } = await ipc.invoke('get_available_monitors');
const listed = JSON.stringify(monitors.map((m) => [m.id, m.name, m.x, m.y, m.width, m.height, m.is_primary]));
if (listed !== JSON.stringify([[1, 'Monitor 1 (Primary)', 0, 0, 1920, 1080, true], [2, 'Monitor 2', 1920, 0, 1280, 720, false]])) {
  throw new Error('the displays: ' + listed);
}

// --- the card's visualizer face: on, and out to Monitor 2
const card = await waitFor("Echo's card", () => document.querySelector('article[aria-label="Wisp Echo"]'));
const face = () => card.getAttribute('data-face');
card.querySelector('button[aria-label="Click to flip • Drag to reorder"]').click();
await waitFor('the blockchain face', () => face() === 'blockchain');
card.querySelector('button[aria-label="Flip to relationship stats"]').click();
await waitFor('the visualizer face with its settings loaded', () => face() === 'visualizer' && card.querySelector('select[aria-label="Output Monitor"]'));
if (!card.innerText.includes('Audio Visualizer Settings')) throw new Error('the face shows: ' + card.innerText);
card.querySelector('button[title="Visualizer Disabled (V to toggle)"]').click();
const output = await waitFor('Monitor 2 on offer', () => {
  const select = card.querySelector('select[aria-label="Output Monitor"]');
  return select && [...select.options].some((o) => o.value === '2' && o.text === 'Monitor 2') ? select : null;
});
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(output, '2');
output.dispatchEvent(new Event('change', { bubbles: true }));
const settings = () => ipc.invoke('get_visualizer_settings', { userId: user, wispId: card.dataset.wispId, password });
await until('the visualizer on and sent to Monitor 2', async () => {
  const saved = await settings();
  return saved.enabled === true && saved.output_monitor === 2;
});

// --- the wisp speaks in Chat: the window covers the second display
(await waitFor('the Chat tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
  .find((b) => visible(b) && b.textContent.trim() === 'Chat'))).click();
(await waitFor("Echo's roster card", () => [...document.querySelectorAll('aside[aria-label="Roster"] button[data-wisp-id]')]
  .find((b) => visible(b) && b.textContent.includes('Echo')))).click();
const box = await waitFor('the message box', () => {
  const b = document.querySelector('textarea[aria-label="Message Echo"]');
  return visible(b) && !b.disabled ? b : null;
});
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, 'Please tell me a long story. It should have many sentences. Take your time and go on.');
box.dispatchEvent(new Event('input', { bubbles: true }));
(await button('Send')).click();

const geometry = () => ipc.invoke('self_test_window_geometry');
let seen = null;
await until('the visualizer window on Monitor 2', async () => {
  seen = await geometry();
  return seen.exists && seen.monitor === 2 && seen.x === 1920 && seen.y === 0 && seen.width === 1280 && seen.height === 720;
}).catch((e) => {
  throw new Error(e.message + '\nthe window was last seen at ' + JSON.stringify(seen));
});

// A style key in the main window switches the style and saves it; the overlay stays away because a
// display is chosen.
window.dispatchEvent(new KeyboardEvent('keydown', { key: '5', bubbles: true, cancelable: true }));
await until('style 5 saved', async () => (await settings()).waveform_style === 5);
if (document.querySelector('[data-testid="visualizer-overlay"]')) throw new Error('the overlay shows while a display is chosen');

// --- the speech ends: the window goes
await waitFor('the spoken reply to settle', () => !document.querySelector('[data-testid="streaming-reply"]'));
await until('the visualizer window to close', async () => !(await geometry()).exists);
const gone = await ipc.invoke('close_visualizer_window');
if (gone.message !== 'No visualizer window to close') throw new Error('a window was left: ' + JSON.stringify(gone));
