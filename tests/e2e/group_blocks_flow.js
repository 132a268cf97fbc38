// Two wisps talk in the group chat as a new user would use it: their turns alternate, the user
// pauses and joins in; then each wisp's Blocks tab shows the session the group wrote, a picked
// pair of blocks is discarded (exactly those), the rest is anchored and a permanent block opens.
const user = 'e2e-group';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);
const make = (name) => ipc.invoke('create_wisp', {
  userId: user, password, name, genesisPrompt: 'You are ' + name + '.', aiProvider: 'openai', aiModel: 'gpt-4o',
  voiceModel: '', ownerPubkey: '', encryptGenesis: false, favoriteColor: '#33aaff', avatarFile: null,
  generateAvatar: false, avatarStyle: null,
});
await whenAllowed('making Ada', () => make('Ada'));
await whenAllowed('making Bo', () => make('Bo'));
await signInAgain(user, password, 2);

const tab = async (label) => (await waitFor('the ' + label + ' tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
  .find((b) => visible(b) && b.textContent.trim() === label))).click();
const card = (name) => waitFor('the roster card of ' + name,
  () => [...document.querySelectorAll('button[data-wisp-id]')].find((b) => visible(b) && b.textContent.includes(name)));
const ctrlClick = (el) => el.dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: true }));

await tab('Chat');
(await card('Ada')).click();
ctrlClick(await card('Bo'));

const group = () => document.querySelector('[aria-label="Group chat"]');
const turns = () => [...group().querySelectorAll('[data-speaker]')].map((el) => ({ speaker: el.dataset.speaker, text: el.innerText }));
const wispTurns = () => turns().filter((t) => t.speaker !== 'user');
const shows = () => turns().map((t) => t.speaker + ': ' + t.text).join(' | ');
const waitInGroup = (what, fn) => waitFor(what, fn).catch((e) => {
  throw new Error(e.message.split('; page shows')[0] + '; the group shows: ' + shows());
});
async function say(text) {
  const box = await waitFor('the group message box', () => {
    const b = group().querySelector('textarea');
    return visible(b) && !b.disabled ? b : null;
  });
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, text);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  (await button('Send')).click();
}

await say('Let us talk about rivers');
await waitInGroup('two turns', () => wispTurns().length >= 2);
(await button('Pause')).click();
await button('Resume');
const [first, second] = wispTurns();
if (first.speaker === second.speaker) throw new Error('the turns did not alternate: ' + shows());
if (!first.text.includes('rivers')) throw new Error('the first turn does not answer the opening: ' + shows());

// Joining in resumes the paused conversation and the next wisp answers the user.
await say('What about the sea, Bo?');
await waitInGroup('a reply to the user', () => wispTurns().some((t) => t.text.includes('Replying to you: What about the sea, Bo?')));
// A few more turns, so each wisp has several blocks; then Stop.
await waitInGroup('five turns', () => wispTurns().length >= 5);
// The list followed the new turns: the newest is in view at its end, not below it.
await waitInGroup('the newest turn in view', () => {
  const list = group().querySelector('[aria-label="Group messages"]');
  const newest = [...list.querySelectorAll('[data-speaker]')].at(-1);
  return list.scrollHeight - list.scrollTop - list.clientHeight < 100
    && newest.getBoundingClientRect().bottom <= list.getBoundingClientRect().bottom + 1;
});
(await button('Stop')).click();
await waitInGroup('the conversation stopped', () => !byText('button', 'Pause') && !byText('button', 'Resume'));
const said = wispTurns();
const countOf = (name) => said.filter((t) => t.text.startsWith(name)).length;
const [who, adaTurns] = countOf('Ada') >= countOf('Bo') ? ['Ada', countOf('Ada')] : ['Bo', countOf('Bo')];

// The Blocks tab of the wisp that spoke most: the group's turns are its session blocks.
await tab('Blocks');
(await card(who)).click();
const panel = (name) => waitFor('the panel ' + name, () => {
  const p = [...document.querySelectorAll('section[aria-label="' + name + '"]')].find(visible);
  return p || null;
});
const openPanel = async (name) => {
  const head = (await panel(name)).querySelector('button');
  if (head.getAttribute('aria-expanded') !== 'true') head.click();
};
await openPanel('Short-term Memory');
await openPanel('Current Session');
const sessionNumbers = () => [...document.querySelectorAll('[aria-label="Session blocks"] button')].filter(visible)
  .map((b) => Number(b.textContent.match(/Block #(-\d+)/)[1]));
await waitFor(who + '\'s ' + adaTurns + ' session blocks', () => sessionNumbers().length >= adaTurns && adaTurns >= 3);
const before = sessionNumbers();
const blockButton = (n) => [...document.querySelectorAll('[aria-label="Session blocks"] button')]
  .find((b) => visible(b) && Number((b.textContent.match(/Block #(-\d+)/) || [])[1]) === n);
const [x, y] = [before[0], before[before.length - 1]];
ctrlClick(blockButton(x));
await waitFor('block ' + x + ' picked', () => blockButton(x).textContent.includes('✓'));
ctrlClick(blockButton(y));
await waitFor('block ' + y + ' picked', () => blockButton(y).textContent.includes('✓'));
await textShown('Block Content');
await click('🗑️ Discard');
await click('Discard 2 Selected');
await waitFor('exactly the two picked blocks gone', () => {
  const now = sessionNumbers();
  return now.length === before.length - 2 && !now.includes(x) && !now.includes(y) ? now : null;
});

// Anchoring makes the rest permanent; a permanent block opens in the detail pane.
await click('⚓ Anchor Session');
await click('⚓ Anchor to Chain');
await textShown('No session blocks - start a conversation to create short-term memories');
await openPanel('Long-term Memory');
const permanent = () => [...document.querySelectorAll('[aria-label="Permanent blocks"] button')].filter(visible);
await waitFor('the anchored blocks in long-term memory', () => permanent().length === before.length - 2 + 2);  // + genesis + summary
permanent().find((b) => b.textContent.includes('MESSAGE')).click();
await waitFor('the block detail', () => {
  const detail = document.querySelector('[aria-label="Block detail"]');
  return detail && detail.innerText.includes('Type: wisp_to_wisp') && detail.innerText.includes('Encrypted:') ? detail : null;
});
