// Spoken replies on a machine whose player fails every file (a player without a sound server):
// the user is told once, with the player's reason; the replies still show as text, and no more
// files go to the player until the user asks to try again.
const user = 'e2e-unheard';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);
await makeWisp(user, password, 'Echo', { voiceModel: 'espeak' });
await signInAgain(user, password, 1);

const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
const tries = async () => {
  try {
    return (await ipc.invoke('plugin:fs|read_text_file', { path: home + '/played.log' })).split('\n').filter(Boolean).length;
  } catch (e) {
    return 0;
  }
};
const notice = () => document.querySelector('[data-testid="speech-problem"]');
const wispMessages = () => [...document.querySelectorAll('[aria-label="Messages"] .glass-card')].filter(visible).map((el) => el.innerText);
async function say(text) {
  const box = await waitFor('the message box', () => {
    const b = document.querySelector('textarea[aria-label="Message Echo"]');
    return visible(b) && !b.disabled ? b : null;
  });
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, text);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  (await waitFor('Send', () => byText('button', 'Send'))).click();
}
const retried = () => {
  const retry = byText('button', 'Retry');
  if (retry && !retry.disabled) retry.click();
};
// A reply has settled once its text shows whole and nothing streams.
const replied = (words) => waitFor('the reply to "' + words + '"', () => (retried(),
  !document.querySelector('[data-testid="streaming-reply"]') && wispMessages().some((t) => t.includes('You said: ' + words))));

(await waitFor('the Chat tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
  .find((b) => visible(b) && b.textContent.trim() === 'Chat'))).click();
(await waitFor('the roster card of Echo', () => [...document.querySelectorAll('aside[aria-label="Roster"] button[data-wisp-id]')]
  .find((b) => visible(b) && b.textContent.includes('Echo')))).click();

// Replies of several sentences: each sentence's file fails, and after a few the user is told.
let n = 0;
while (!notice()) {
  n += 1;
  if (n > 6) throw new Error('no notice after ' + (await tries()) + ' failed files');
  const words = 'Reply number ' + n + '. It has sentences. Three of them.';
  await say(words);
  await replied(words);
}
const told = notice().innerText;
if (!/Spoken replies cannot be heard/.test(told) || !/Audio player exited with error|Failed to write audio to the player/.test(told)) {
  throw new Error('the notice does not give the reason: ' + told);
}

// Told once: further replies show as text, and the player is not tried again.
const before = await tries();
[...notice().querySelectorAll('button')].find((b) => b.textContent.trim() === 'Dismiss').click();
await say('One more. Still unheard.');
await replied('One more. Still unheard.');
if (notice()) throw new Error('told again: ' + notice().innerText);
if ((await tries()) !== before) throw new Error('the player was tried again: ' + (await tries()) + ' after ' + before);
