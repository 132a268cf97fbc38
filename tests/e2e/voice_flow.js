// Voices as a new user makes one: a 10 s sample recorded from the (mock) microphone, a voice
// cloned from it and previewed, saved to the library and previewed there, given to a wisp whose
// speech then plays in it (fake player); and the visualizer window opened on a display, told of
// playback, refused on a display that does not exist, and closed.
const user = 'e2e-voices';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);
window.confirm = () => true;

const made = await whenAllowed('making Echo', () => ipc.invoke('create_wisp', {
  userId: user, password, name: 'Echo', genesisPrompt: 'You are Echo.', aiProvider: 'openai', aiModel: 'gpt-4o',
  voiceModel: 'espeak', ownerPubkey: '', encryptGenesis: false, favoriteColor: '#33aaff', avatarFile: null,
  generateAvatar: false, avatarStyle: null,
}));
const wispId = made.wisp_id;

const panel = () => document.querySelector('[data-testid="voice-settings-panel"]');
// The panel's message floats over the screen, outside the panel.
const message = () => document.querySelector('[data-testid="voice-panel-message"]');
const alertShown = () => (message() || {}).textContent;
const noAlert = (what) => { if (alertShown()) throw new Error(what + ' failed: ' + alertShown()); };

await click('Settings');
const head = await waitFor('the Voices card', () =>
  [...document.querySelectorAll('button[aria-expanded]')].find((b) => visible(b) && b.textContent.trim().startsWith('🎤 Voices')));
if (head.getAttribute('aria-expanded') !== 'true') head.click();
await textShown('No custom voices yet. Create one below!');

// --- record a sample and clone a voice from it
await click('+ Create New Voice');
await click('🧬 Clone');
await type('Voice Name', 'My Clone');
await click('🎙️ Record (10s)');
await waitFor('the recording to end with a captured sample', () => {
  noAlert('Recording');
  return document.querySelector('[data-testid="sample-captured"]');
});
// WebKit hears no words in the mock microphone: the transcript is typed.
const transcript = await waitFor('the transcript field', () => document.querySelector('textarea[aria-label="Transcript"]'));
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(transcript, 'Hello, this is my voice.');
transcript.dispatchEvent(new Event('input', { bubbles: true }));

// Previews play in the page (not through the native player): each sound the page is asked to
// play is noted. This virtual display has no sound device, so the page may refuse to start it;
// the panel then says so, and the flow goes on.
const ended = [];
const unlisten = ipc.listen('audio-playback-ended', (e) => ended.push(e.payload));
const asked = [];
const realPlay = HTMLMediaElement.prototype.play;
HTMLMediaElement.prototype.play = function () {
  asked.push(decodeURIComponent(this.src));
  return realPlay.call(this);
};
const previewIdle = () => ![...panel().querySelectorAll('button')].some((b) => b.textContent.trim() === '🔊 Playing...');
// Where a button sits on screen: a message that comes or goes moves no control.
const placeOf = (label) => {
  const b = [...panel().querySelectorAll('button')].find((x) => x.textContent.trim() === label);
  if (!b) throw new Error('no button ' + label + ' among ' + JSON.stringify([...panel().querySelectorAll('button')].map((x) => x.textContent.trim())));
  const r = b.getBoundingClientRect();
  return Math.round(r.left) + ',' + Math.round(r.top);
};
async function previewed(what, count, button = 'Cancel') {
  const before = placeOf(button);
  // A preview that failed before any sound was asked for says why at once; one that never ends
  // says whether the sound was asked for and what the panel showed.
  await waitFor(what, () => {
    if (asked.length < count && previewIdle() && alertShown()) throw new Error(what + ' failed: ' + alertShown());
    return asked.length >= count && previewIdle();
  }).catch((e) => {
    throw new Error(e.message + '\nsounds asked for: ' + JSON.stringify(asked) + '\nvoice panel shows: ' +
      (panel() ? panel().innerText.replace(/\s+/g, ' ').slice(0, 600) : '(no panel)'));
  });
  if (!/^asset:\/\/localhost\/.*\/audio\/[^/]+\.wav$/.test(asked[count - 1])) throw new Error(what + ' played ' + asked[count - 1]);
  const shown = alertShown();
  if (shown && !/^The preview was made but .*(no working sound output|not allowed to start sound)/.test(shown)) throw new Error(what + ' failed: ' + shown);
  if (shown) {
    const box = message().getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) throw new Error(what + ': the message is out of view at ' + JSON.stringify(box));
    if (placeOf(button) !== before) throw new Error(what + ': the message moved ' + button + ' from ' + before + ' to ' + placeOf(button));
    [...message().querySelectorAll('button')].find((b) => b.textContent.trim() === 'Dismiss').click();
  }
}
await click('🔊 Preview');
await previewed('the clone preview', 1);

await click('💾 Save to Library');
const card = await waitFor('the saved voice in the library', () => {
  noAlert('Saving');
  return [...document.querySelectorAll('[data-voice-id]')].find((c) => c.textContent.includes('My Clone'));
});
const voiceId = card.dataset.voiceId;
[...card.querySelectorAll('button')].find((b) => b.textContent.trim() === '▶ Preview').click();
await previewed('the library preview', 2, '✕');
if (ended.length) throw new Error('a preview went to the native player: ' + JSON.stringify(ended));

// --- the wisp speaks with it
const settings = await ipc.invoke('update_voice_settings', { userId: user, wispId, password, voiceLibraryRef: voiceId, ttsEnabled: true });
if (settings.voice_library_ref !== voiceId) throw new Error('the voice was not given to the wisp: ' + JSON.stringify(settings));
const speech = await whenAllowed('speech', () => ipc.invoke('generate_speech', { userId: user, wispId, text: 'I speak in your voice now. Can you hear me?', password }));
if (!speech.success || speech.total_chunks !== 2) throw new Error('speech failed: ' + JSON.stringify(speech));
await ipc.invoke('play_audio_native', { filePath: speech.audio_path });
await waitFor('the first sentence in the cloned voice', () => ended.length >= 1);
await ipc.invoke('play_audio_native', { filePath: speech.audio_path.replace('_chunk_1', '_chunk_2') });
await waitFor('the second sentence in the cloned voice', () => ended.length >= 2);
unlisten();

// --- bad input is refused with a message
const refusal = await ipc.invoke('delete_voice_from_library', { userId: user, voiceId: '../' + voiceId });
if (refusal.success !== false || !/path traversal/.test(refusal.error)) throw new Error('a bad voice id was not refused: ' + JSON.stringify(refusal));
const empty = await ipc.invoke('save_recorded_audio', { userId: user, audioData: [] });
if (empty.success !== false || !/empty/.test(empty.error)) throw new Error('an empty sample was not refused: ' + JSON.stringify(empty));

// --- the visualizer window on a display
const { monitors } = await ipc.invoke('get_available_monitors');
if (!monitors.length || monitors[0].name !== 'Monitor 1 (Primary)') throw new Error('monitors: ' + JSON.stringify(monitors));
const last = monitors[monitors.length - 1].id;
const opened = await ipc.invoke('create_visualizer_window', { monitorIndex: last });
if (!opened.success || !opened.message.startsWith('Visualizer window created on monitor ' + last)) throw new Error(JSON.stringify(opened));
await until('the visualizer window to take events', async () => {
  try {
    await ipc.invoke('plugin:event|emit_to', { target: 'visualizer', event: 'visualizer-playback-update', payload: { isPlaying: true } });
    return true;
  } catch (e) {
    return false;
  }
});
let refused = '';
try {
  await ipc.invoke('create_visualizer_window', { monitorIndex: monitors.length + 1 });
} catch (e) {
  refused = String(e);
}
if (refused !== 'Invalid monitor index: ' + (monitors.length + 1) + ' (valid range: 1-' + monitors.length + ')') throw new Error('index: ' + refused);
const closed = await ipc.invoke('close_visualizer_window');
if (closed.message !== 'No visualizer window to close' && closed.message !== 'Visualizer window closed') throw new Error(JSON.stringify(closed));
await until('the visualizer window to go', async () => (await ipc.invoke('close_visualizer_window')).message === 'No visualizer window to close');
