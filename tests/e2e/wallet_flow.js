// A wisp's wallet with the local test wallet and the local chain peers: the balance, receive
// code and history; a withdrawal signed in the wallet, broadcast, recorded and shown; a wallet
// that signs something else is refused before anything is broadcast; switching wisps never
// shows the previous wisp's address. The runner counts the broadcasts the peers received.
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
await type('Recipient Address', payee);
await type('Amount (BCH)', '0.001');
await click('📤 Sign with Wallet');
const sent = await waitFor('the withdrawal to be sent or refused', () => {
  const text = document.body.innerText;
  if (text.includes('Transaction sent via WalletConnect! TXID:')) return 'sent';
  const alert = [...document.querySelectorAll('[role="alert"]')].find(visible);
  return alert ? 'failed: ' + alert.innerText : null;
});
if (sent !== 'sent') throw new Error('the withdrawal ' + sent);
if (document.body.innerText.includes('Recording failed')) throw new Error('the broadcast was not recorded');
await waitFor('the new balance', () => balance().includes('0.00899500'));
await textShown('📤 Sent');

// A wallet that changes what it signs is refused, and nothing more is broadcast.
window.__WISPS_TEST_WALLET__.tamper = true;
await type('Recipient Address', payee);
await type('Amount (BCH)', '0.002');
await click('📤 Sign with Wallet');
await textShown('Wallet returned a modified transaction — refusing to broadcast.');
await textShown('VALUE MISMATCH');
if (!balance().includes('0.00899500')) throw new Error('a refused transaction changed the balance: ' + balance());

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
