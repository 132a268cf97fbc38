// Talking with a wisp, as a new user would: a typed reply, a sum worked out with a tool (its
// card shows), a spoken reply streamed in while its chunks go to the (fake) player in order, and
// a spoken reply interrupted by the user.
const user = 'e2e-chatter';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);

// Two wisps made through the backend; signing in again loads them into the roster.
await makeWisp(user, password, 'Quill');
await makeWisp(user, password, 'Echo', { voiceModel: 'espeak' });
await signInAgain(user, password, 2);

const card = (name) => waitFor('the roster card of ' + name,
  () => [...document.querySelectorAll('aside[aria-label="Roster"] button[data-wisp-id]')].find((b) => visible(b) && b.textContent.includes(name)));
const chatBox = (name) => waitFor('the message box for ' + name, () => {
  const box = document.querySelector('textarea[aria-label="Message ' + name + '"]');
  return visible(box) && !box.disabled ? box : null;
});
async function say(name, text) {
  const box = await chatBox(name);
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, text);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  (await button('Send')).click();
}
// On a failure, what the conversation held says more than the start of the page.
const conversation = () => (document.querySelector('[aria-label="Messages"]:not([aria-hidden])') || {}).innerText;
// A turn sent inside the chat commands' shared interval is refused; the user then presses Retry,
// which sends it again (and discards nothing: the refused turn never reached the backend).
const retried = () => {
  const retry = byText('button', 'Retry');
  if (retry && !retry.disabled) retry.click();
};
const waitInChat = (what, fn) => waitFor(what, () => (retried(), fn())).catch((e) => {
  throw new Error(e.message.split('; page shows')[0] + '; the conversation shows: ' + conversation());
});
const wispMessages = () => [...document.querySelectorAll('[aria-label="Messages"] .glass-card')]
  .filter(visible).map((el) => el.innerText);

// The roster selects per tab: open Chat first, then pick the wisp there.
(await waitFor('the Chat tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
  .find((b) => visible(b) && b.textContent.trim() === 'Chat'))).click();
(await card('Quill')).click();

// A typed turn: the stand-in's reply appears under the message.
await say('Quill', 'hello there');
await waitInChat('the reply to "hello there"', () => wispMessages().some((t) => t.includes('You said: hello there')));

// A turn that uses a tool shows its card and the tool's answer.
await say('Quill', 'what is 6 * 7?');
await waitInChat('the calculator card', () => [...document.querySelectorAll('[data-testid="tool-call-card"]')]
  .some((c) => visible(c) && c.innerText.includes('Calculate')));
await waitInChat('the tool\'s answer', () => wispMessages().some((t) => t.includes('6 * 7 = 42')));
// Both turns may fall in one second: the card still shows once, above the reply it was made for.
await waitInChat('the calculator card shown once', () => [...document.querySelectorAll('[data-testid="tool-call-card"]')]
  .filter((c) => visible(c) && c.innerText.includes('Calculate')).length === 1);

// A spoken reply streams in, then stays as a message once its speech has ended.
(await card('Echo')).click();
await say('Echo', 'Tell me about yourself.');
await waitInChat('the streamed reply to appear', () => document.querySelector('[data-testid="streaming-reply"]'));
await waitInChat('the spoken reply to settle', () =>
  !document.querySelector('[data-testid="streaming-reply"]') && wispMessages().some((t) => t.includes('You said: Tell me about yourself.')));

// Interrupted while it speaks: what was heard stays, marked as interrupted (the mark drawn as
// emphasis, its asterisks not shown).
await say('Echo', 'Please tell me a long story. It should have many sentences. Take your time.');
await waitFor('speech to start', () => {
  const s = document.querySelector('[data-testid="streaming-reply"]');
  return s && s.innerText.trim().length > 3 && s.innerText.trim() !== '…';
});
await click('⏹ Stop');
await waitInChat('the interrupted reply', () => [...document.querySelectorAll('[aria-label="Messages"] .glass-card em')]
  .some((em) => visible(em) && em.textContent === '[interrupted]'));
if (wispMessages().some((t) => t.includes('*[interrupted]*'))) throw new Error('emphasis marks shown as text: ' + conversation());

// An image reaches the backend as a private temporary file, analysed and then removed (the
// runner checks that none is left). The file dialog cannot be driven here, so the picture the
// runner made goes straight to the command the screen calls for each attached image.
const echoId = (await ipc.invoke('list_wisps', { userId: user, password })).find((w) => w.name === 'Echo').wisp_id;
const pictureBase64 = await ipc.invoke('plugin:fs|read_file', { path: e2ePicture, options: {} });
const analysed = await whenAllowed('analysing the picture', () => ipc.invoke('analyze_image',
  { userId: user, wispId: echoId, password, imageBase64: pictureBase64, userMessage: 'What is this?' }));
if (!analysed.success || !analysed.description.includes('PNG image of 1×1 pixels')) {
  throw new Error('the picture was not analysed: ' + JSON.stringify(analysed));
}
