// A wisp with a persona answers in it when a local model server runs: two turns in the chat, and
// the (fake) model server must have been asked with the wisp's genesis prompt as the system
// message and the earlier turn with the second message (the runner checks what it received).
const user = 'e2e-persona';
const password = 'Correct-Horse-42!';

await createAccount(user, password);
await makeWisp(user, password, 'Brine', {
  aiProvider: 'ollama', aiModel: 'llama3.2:1b', encryptGenesis: true,
  genesisPrompt: 'You are Captain Brine, a pirate who ends every sentence with Arr.',
});
await signInAgain(user, password, 1);

(await waitFor('the Chat tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
  .find((b) => visible(b) && b.textContent.trim() === 'Chat'))).click();
(await waitFor('the roster card of Brine', () => [...document.querySelectorAll('aside[aria-label="Roster"] button[data-wisp-id]')]
  .find((b) => visible(b) && b.textContent.includes('Brine')))).click();

const replies = () => [...document.querySelectorAll('[aria-label="Messages"] .glass-card')]
  .filter(visible).map((el) => el.innerText);
async function say(text) {
  const box = await waitFor('the message box', () => {
    const el = document.querySelector('textarea[aria-label="Message Brine"]');
    return visible(el) && !el.disabled ? el : null;
  });
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, text);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  (await button('Send')).click();
  await waitFor('the model\'s reply to "' + text + '"', () => {
    const retry = byText('button', 'Retry');
    if (retry && !retry.disabled) retry.click();  // a turn inside the commands' shared interval
    return replies().some((t) => t.includes('Model reply to: ' + text));
  });
}
await say('Who are you?');
await say('And your ship?');
