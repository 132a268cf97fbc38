// A wisp's wallet with the local test wallet and the local chain peers: the balance, receive
// code and history; a dust payment refused before anything is prepared; a withdrawal signed in
// the wallet, broadcast, recorded and shown (newest first in the history), its fee covering its
// size; a wallet that signs something else is refused before anything is broadcast; switching
// wisps never shows the previous wisp's address; Sweep All says up front which wallets need
// their owner key. The runner counts the broadcasts the peers received.
const user = 'e2e-wallet';
const password = 'Correct-Horse-42!';
// The local wallet's key, so the wisps can name it as their owner.
const walletKey = '11'.repeat(32);
const ownerPubkey = '034f355bdcb7cc0af728ef3cceb9615d90684bb5b2ca5f859ab0f0b704075871aa';
const payee = 'bitcoincash:qpf3yc929gveug5v2d7l5skg904zclqlf553j3sdf4';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);

// Development mode hands the page a test wallet at start; the flow swaps in a known key.
if (!/^[0-9a-f]{64}$/.test((window.__WISPS_TEST_WALLET__ || {}).key || '')) throw new Error('no test wallet was handed to the page');
window.__WISPS_TEST_WALLET__ = { key: walletKey };
for (const name of ['Nova', 'Echo']) {
  await whenAllowed('creating ' + name, () => ipc.invoke('create_wisp', {
    userId: user, password, name, genesisPrompt: 'You are ' + name + '.', aiProvider: 'openai', aiModel: 'gpt-4o',
    voiceModel: '', ownerPubkey, encryptGenesis: false, favoriteColor: '#00ff88', avatarFile: null,
    generateAvatar: false, avatarStyle: null,
  }));
}
// Signing in again loads the roster with both wisps.
await signInAgain(user, password, 2);

const tab = await waitFor('the Wallets tab', () =>
  [...document.querySelectorAll('button')].find((b) => visible(b) && b.textContent.trim().endsWith('Wallets')));
tab.click();
const chooseWisp = async (name) => {
  const card = await waitFor('the roster card of ' + name, () =>
    [...document.querySelectorAll('aside[aria-label="Roster"] li')].find((li) => li.innerText.includes(name)));
  card.firstElementChild.click();
};
// A collapsible section's heading reads its title and an arrow.
const openSection = async (title) => {
  const heading = await waitFor('the section ' + title, () =>
    [...document.querySelectorAll('button[aria-expanded]')].find((b) => visible(b) && b.textContent.trim().startsWith(title)));
  if (heading.getAttribute('aria-expanded') !== 'true') heading.click();
};
const address = () => {
  const el = [...document.querySelectorAll('[aria-label="Wallet address"]')].find(visible);
  return el ? el.textContent.trim() : '';
};
const balance = () => {
  const el = [...document.querySelectorAll('[aria-label="Balance"]')].find(visible);
  return el ? el.innerText : '';
};

await chooseWisp('Nova');
await textShown("Nova's Wallet");
await waitFor('the starting balance', () => balance().includes('0.01000000'));
const novaAddress = await waitFor("Nova's address", () => address().startsWith('bitcoincash:p') && address());
await openSection('📜 Transaction History');
await textShown('📥 Received');
await openSection('📥 Receive');
await waitFor('the receive code', () => [...document.querySelectorAll('svg[aria-label="Address QR code"]')].some(visible));

// Withdraw 0.001 BCH: the local wallet signs, the page checks and broadcasts, the backend records.
await click('Connect Wallet');
await openSection('📤 Send');
await waitFor('the linked wallet', () => document.body.innerText.includes('Wallet: bitcoincash:'));
// 100 satoshis is dust the network refuses: nothing is prepared, signed or broadcast.
await type('Recipient Address', payee);
await type('Amount (BCH)', '0.000001');
await click('📤 Sign with Wallet');
await textShown('Amount too small: the network refuses payments below 546 satoshis');
await type('Amount (BCH)', '0.001');
await click('📤 Sign with Wallet');
const sent = await waitFor('the withdrawal to be sent or refused', () => {
  const text = document.body.innerText;
  // Named for the wallet that signed it.
  if (text.includes('Transaction sent via the development test wallet! TXID:')) return 'sent';
  if (text.includes('Transaction sent via WalletConnect!')) return 'failed: the test wallet was called WalletConnect';
  const alert = [...document.querySelectorAll('[role="alert"]')].find(visible);
  if (alert && !alert.innerText.includes('Amount too small')) return 'failed: ' + alert.innerText;
  return null;
});
if (sent !== 'sent') throw new Error('the withdrawal ' + sent);
if (document.body.innerText.includes('Recording failed')) throw new Error('the broadcast was not recorded');
// 100,000 satoshis and a fee of a satoshi a byte (the small spends' floor of 500 at least): the
// backend's tests check the fee against the signed size of larger spends.
const sats = () => Math.round(parseFloat(balance()) * 1e8);
const after = await waitFor('the new balance', () => sats() < 900000 && sats());
if (after < 900000 - 1000) throw new Error('the withdrawal paid too much: ' + balance());
// The history fetches again on Refresh; its newest entry, the withdrawal, comes first.
const history = await waitFor('the history', () => [...document.querySelectorAll('ul[aria-label="Transactions"]')].find(visible));
await click('Refresh');
await waitFor('the withdrawal at the top of the history', () => {
  const first = history.querySelector('li');
  return first && first.innerText.includes('📤 Sent') && first.innerText.includes('0.00100000');
});

// Text in the history shows an address as it is: the body face's contextual alternates would
// draw the x of "a5x6p" as a multiplication sign, and a copied-out address would be wrong.
const drawnWidth = (text) => {
  const span = document.createElement('span');
  span.textContent = text;
  history.querySelector('li').append(span);
  const width = span.getBoundingClientRect().width;
  span.remove();
  return width;
};
if (drawnWidth('a5x6p') === drawnWidth('a5\u00d76p')) throw new Error('an x between digits is drawn as a multiplication sign');

// A wallet that changes what it signs is refused, and nothing more is broadcast.
window.__WISPS_TEST_WALLET__.tamper = true;
await type('Recipient Address', payee);
await type('Amount (BCH)', '0.002');
await click('📤 Sign with Wallet');
await textShown('Wallet returned a modified transaction — refusing to broadcast.');
await textShown('VALUE MISMATCH');
if (sats() !== after) throw new Error('a refused transaction changed the balance: ' + balance());

// Switching wisps: from the first moment on, Nova's address is never shown under Echo.
await chooseWisp('Echo');
const echoAddress = await waitFor("Echo's wallet", () => {
  if (document.body.innerText.includes("Echo's Wallet") && address() === novaAddress) {
    throw new Error("Nova's address is shown under Echo");
  }
  return document.body.innerText.includes("Echo's Wallet") && address().startsWith('bitcoincash:p') ? address() : null;
});
if (echoAddress === novaAddress) throw new Error('two wisps share one address');
await waitFor("Echo's balance", () => balance().includes('0.01000000'));

// The test wallet's key never reaches the page's storage.
for (const name of Object.keys(localStorage)) {
  if ((localStorage.getItem(name) || '').includes(walletKey)) throw new Error('the wallet key is kept in page storage under ' + name);
}

// Both wallets have an owner whose key is not stored: Sweep All says so before an address is
// typed, and what to do (these wisps are not minted, so the key has no NFT address to go under).
const dashboard = await waitFor('the Dashboard tab', () =>
  [...document.querySelectorAll('button')].find((b) => visible(b) && b.textContent.trim().endsWith('Dashboard')));
dashboard.click();
await waitFor('the total balance', () => {
  const total = [...document.querySelectorAll('[aria-label="Total Balance"]')].find(visible);
  return total && total.getAttribute('aria-busy') === 'false' && !total.innerText.includes('0.00000000');
});
await click('↓ Sweep All');
const keyNote = await waitFor('the owner-key note', () =>
  [...document.querySelectorAll('[role="note"]')].find((n) => visible(n) && n.innerText.includes('Sweeping needs the owner key, which is not stored, for ')));
if (!keyNote.innerText.includes('Nova') || !keyNote.innerText.includes('Echo')) throw new Error('the note does not name both wallets: ' + keyNote.innerText);
await textShown('it can be stored once the wisp is minted');
