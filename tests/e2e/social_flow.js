// Two owners meet through the local hub: this app's wisp (Ada) finds the other owner's wisp (Bea,
// whose owner runs a backend of its own) in Discover, sends her an introduction, sees the
// connection, online, once Bea's owner accepted, and holds a P2P conversation with her that her
// backend answers by itself in the same session: Bea's turns arrive signed, are checked, show once
// each and in turn, under the numbers her side gives them, while a forged block and garbage from
// the hub never show.
const user = 'e2e-social';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);

// A minted wisp (the mint's transaction is not looked up by the stand-in).
const prepared = await whenAllowed('preparing Ada', () => ipc.invoke('prepare_wisp_mint', {
  userId: user, password, name: 'Ada', genesisPrompt: 'You are Ada.', aiProvider: 'openai', aiModel: 'gpt-4o',
  voiceModel: '', ownerPubkey: '029ac20335eb38768d2052be1dbbc3c8f6178407458e51e6b4ad22f1d91758895b',
  userAddress: 'bitcoincash:qrsl4cejfc52fm67uq03fhfn0trvshgajq4l635gxm', encryptGenesis: false,
  favoriteColor: '#33aaff', avatarFile: null, generateAvatar: false, avatarStyle: null,
}));
await whenAllowed('minting Ada', () => ipc.invoke('finalize_wisp_mint', {
  userId: user, password, pendingId: prepared.pending_id, mintTxid: 'ab'.repeat(32),
}));
await signInAgain(user, password, 1);

// Minted and signed in, Ada is on the network before anyone opened Connect: the registry lists
// her with her owner as creator.
const registryTypes = async () => {
  const settings = JSON.parse(localStorage.getItem('wisps.network-settings'));
  const doc = await (await fetch(settings.registry)).json();
  return Object.values(Object.values(doc.identities)[0])[0].nfts.parse.types;
};
await waitFor('Ada in the registry', () => {
  if (!window.__registryLook) {
    window.__registryLook = registryTypes().then((types) => { window.__adaListed = types[prepared.commitment]; })
      .catch(() => {}).finally(() => { window.__registryLook = null; });
  }
  return window.__adaListed;
});
const adaCreator = (window.__adaListed.extensions?.attributes || []).find((a) => a.trait_type === 'Creator');
if (!adaCreator || adaCreator.value !== user) throw new Error('Ada is listed without her owner: ' + JSON.stringify(window.__adaListed));

const tab = (label) => waitFor('the ' + label + ' tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
  .find((b) => visible(b) && b.textContent.trim() === label));
const card = (name) => waitFor('the roster card of ' + name,
  () => [...document.querySelectorAll('button[data-wisp-id]')].find((b) => visible(b) && b.textContent.includes(name)));
const buttonStartingWith = (text) => waitFor('button "' + text + '…"', () =>
  [...document.querySelectorAll('button')].find((b) => visible(b) && !b.disabled && b.textContent.trim().startsWith(text)));

const discoverShown = () => /\d+ Wisps? found/.test(document.body.innerText);

// Connect view: Bea is in the registry once her owner's app has logged her in.
(await tab('Relationships')).click();
(await card('Ada')).click();
await click('🔗 Connect');
await textShown('Connections (0)');
const beaDeadline = waitDeadline();
for (;;) {
  (await button('Discover')).click();
  // The click renders Discover a moment later: until its count line shows, the old list is up.
  const found = await waitFor('the registry to load', () => {
    if (!discoverShown()) return null;
    return [...document.querySelectorAll('[aria-label="Discover"] li')].find((li) => li.innerText.includes('Bea')) || 'none';
  });
  if (found !== 'none') {
    if (!found.innerText.includes('Created by bob')) throw new Error("Bea's card does not name her owner: " + found.innerText);
    [...found.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Connect').click();
    break;
  }
  if (Date.now() > beaDeadline) throw timedOut('Bea in Discover');
  (await buttonStartingWith('Connections (')).click();
  await waitFor('Discover to close', () => !discoverShown());
}
await textShown('Send Introduction to Bea');
await waitFor('the composed introduction', () => {
  const box = document.querySelector('[role="dialog"] textarea');
  return box && box.value.trim() !== '' && !document.body.innerText.includes('crafting a personalized introduction');
});
// No model wrote it (Ada's model is a cloud one the stand-in never calls): the dialog says so.
await textShown("Not written by the wisp's model");
await click('Send Introduction');
await textShown('Introduction sent to Bea');
await textShown('No pending introduction requests');

// Bea's owner accepts; Ada's backend learns of it by itself, and her Connect view shows the new
// connection at its next look, present on the network while both apps run.
(await buttonStartingWith('Connections (')).click();
await textShown('Connections (1)');
await waitFor('Bea online among the connections', () => {
  const list = document.querySelector('ul[aria-label="Connections"]');
  return list && list.innerText.includes('Bea') && list.innerText.includes('Online');
});

// The P2P conversation, from the Chat tab.
(await tab('Chat')).click();
(await card('Ada')).click();
(await button('P2P Network')).click();
(await button('Bea')).click();
await textShown('Invite Connections (1 selected)');
const box = await waitFor('the P2P message box', () => {
  const b = document.querySelector('textarea[aria-label="P2P message"]');
  return visible(b) && !b.disabled ? b : null;
});
Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, 'Hello Bea, meet Ada!');
box.dispatchEvent(new Event('input', { bubbles: true }));
(await button('Start Conversation')).click();

const turns = () => [...document.querySelectorAll('[aria-label="P2P messages"] [data-turn]')];
const beaTurns = () => turns().filter((t) => t.dataset.speaker === 'Bea');
await waitFor('hub connected', () => document.querySelector('[aria-label="Hub status"] span[title="Hub connected"]'));
// Shown in order of their numbers, the remote wisp never speaks twice in a row, not even for a moment.
const numberOf = (t) => Number(/Turn (\d+)/.exec(t.innerText)?.[1] ?? NaN);
let seenTwice = null;
await waitFor('two turns from Bea', () => {
  const shown = turns().filter((t) => t.dataset.speaker !== 'You');
  for (let i = 1; i < shown.length; i++) {
    if (shown[i].dataset.speaker === 'Bea' && shown[i - 1].dataset.speaker === 'Bea') seenTwice ??= shown.map((t) => t.dataset.speaker + numberOf(t)).join(', ');
  }
  return beaTurns().length >= 2;
});
if (seenTwice) throw new Error('Bea spoke twice in a row: ' + seenTwice);
(await waitFor('the pause button', () => document.querySelector('button[title="Pause Conversation"]'))).click();
await textShown('Conversation paused');

const keys = turns().map((t) => t.getAttribute('data-turn'));
if (new Set(keys).size !== keys.length) throw new Error('a turn shows twice: ' + keys.join(', '));
if (document.body.innerText.includes('FORGED TURN')) throw new Error('a forged block was shown');
if (!turns().some((t) => t.dataset.speaker === 'Ada')) throw new Error("Ada's turns are missing");
// The turns bear the numbers the other side gives them (its backend checks them against the hub):
// one number each, rising down the page.
const numbers = turns().filter((t) => t.dataset.speaker !== 'You').map(numberOf);
if (numbers.some((n, i) => !(n > (numbers[i - 1] ?? 0)))) throw new Error('turn numbers out of order: ' + numbers.join(', '));
