// A new user's whole path: an account through every step of its wizard; a wisp created and
// minted through the create wizard with the local test wallet and a cropped avatar (after a file
// that is not a picture and a 50 MB picture are refused); the wisp on the Dashboard and in the
// roster without a reload; its card flipped through its faces and its model changed in place.
// The runner answers the open-file dialogs (notes.png, huge.png, avatar.png) and counts broadcasts.
const user = 'e2e-create';
const password = 'Mint-A-Wisp-2026!';
const walletKey = '22'.repeat(32);
// The same key as the owner's private key in wallet import format.
const ownerWif = 'KxN4XYdzu6f9j3EMryaMwZvUVLk3y29M4QZ2xwPoFP2zwka1aWxU';
const ipc = window.__WISPS_IPC__;

async function typeText(name, value) {
  const area = await waitFor('text area "' + name + '"', () => {
    const label = [...document.querySelectorAll('label')].find((l) => visible(l) && l.textContent.trim().startsWith(name));
    return label && label.querySelector('textarea');
  });
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, value);
  area.dispatchEvent(new Event('input', { bubbles: true }));
}
const inDialog = () => document.querySelector('[role="dialog"][aria-label="Create a wisp"]');
const alertsText = () => [...document.querySelectorAll('[role="alert"]')].filter(visible).map((a) => a.innerText).join(' | ');

// The account, step by step.
await textShown('Create New Account');
await click('Create New Account');
await textShown('Welcome to Wisps AI');
await click('Get Started');
await type('Username', user);
await type('Master Password', password);
await type('Confirm Master Password', password);
await click('Create Account');
await textShown('AI Provider Setup');
await waitFor('the model server status', () => {
  const badge = document.querySelector('[aria-label="Model server status"]');
  return badge && badge.textContent !== 'Checking...';
});
await type('Venice (Private AI)', 'venice-e2e-key');
await click('Continue');
await textShown('Pinata IPFS Setup');
await type('Pinata JWT Token', pinataToken);
await textShown('Valid JWT format');
await click('Continue');
await textShown("You're All Set!");
await textShown('Configured');
await click('Get Started');
await textShown('WISPS (0 loaded)');
const configured = await ipc.invoke('get_configured_api_keys', { userId: user, password });
if (!configured.providers.includes('pinata_jwt') || !configured.providers.includes('venice')) {
  throw new Error('the wizard did not save the keys: ' + JSON.stringify(configured));
}

// The create wizard.
window.__WISPS_TEST_WALLET__ = { key: walletKey };
await click('+ Create Your First Wisp');
await waitFor('the create wizard', inDialog);
await type('Wisp Name *', 'Nova');
await typeText('Genesis Prompt *', 'You are Nova, a curious explorer of ideas.');
// A double click on Next, as the page engine delivers it (two clicks, the second counting 2), moves
// one step: the second click lands on the Next of step 2 and must not skip it unseen.
const nextButton = await button('Next');
for (const detail of [1, 2]) nextButton.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, detail }));
await textShown('Step 2 of 5');
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
if (!document.body.innerText.includes('Step 2 of 5')) throw new Error('a double click on Next skipped step 2');
await click('Next');
await textShown('Step 3 of 5');
await click('Connect Wallet');
const ownerKey = await waitFor("the wallet's public key in the owner field", () => {
  const input = inputFor('Your BCH Public Key *');
  return input && /^0[23][0-9a-f]{64}$/.test(input.value) && input.value;
});
await textShown('This public key will:');
await click('Next');
await textShown('Step 4 of 5');
await textShown('Pinata IPFS configured - avatar will be uploaded to IPFS');

// Bad pictures first: each is refused with a clear message and nothing is chosen.
await click('Upload Avatar Image');
await waitFor('the refusal of a file that is not a picture', () => alertsText().includes('That file is not a picture that can be shown.'));
await click('Upload Avatar Image');
await waitFor('the refusal of a 50 MB picture', () => alertsText().includes('The picture is too large (50.0 MB)'));
if (document.querySelector('[aria-label="Crop Avatar"]') || byText('button', 'Avatar Selected')) {
  throw new Error('a refused picture changed the avatar');
}
await click('Next');
await textShown('Avatar is required. Please upload an image.');

// Then a real one, cropped.
await click('Upload Avatar Image');
await waitFor('the crop dialog', () => document.querySelector('[aria-label="Crop Avatar"]'));
await click('Apply Crop');
await waitFor('the cropped avatar', () => byText('button', 'Avatar Selected'));
await click('Next');
await textShown('Step 5 of 5');
await textShown('Uploaded');
await click('Create & Mint Wisp');
const minted = await waitFor('the mint to end', () => {
  if (document.body.innerText.includes('Wisp Minted!')) return 'minted';
  const failure = [...document.querySelectorAll('pre[role="alert"]')].find(visible);
  return failure ? 'failed: ' + failure.innerText : null;
});
if (minted !== 'minted') throw new Error('the mint ' + minted);
await click('Done');

// On the Dashboard and in the roster, with no reload of the page.
await textShown('WISPS (1 loaded)');
const card = await waitFor("Nova's card", () => document.querySelector('article[aria-label="Wisp Nova"]'));
const [wisp] = await ipc.invoke('list_wisps', { userId: user, password });
if (!wisp || wisp.name !== 'Nova' || !/^[0-9a-f]{64}$/.test(wisp.mint_txid || '')) throw new Error('not minted: ' + JSON.stringify(wisp));
if (wisp.home_blockchain !== 'bitcoincash') throw new Error('the wisp is not on chain: ' + wisp.home_blockchain);
if (!wisp.avatar_local_path && !wisp.avatar_url) throw new Error('the wisp has no avatar');
if (ownerKey.length !== 66) throw new Error('owner key');
await waitFor("Nova's picture on the card", () => {
  const img = card.querySelector('img[alt="Nova"]');
  return img && img.complete && img.naturalWidth > 0;
});

// Flip through the faces, with the owner key stored so that the blockchain face offers a sweep.
await ipc.invoke('save_owner_key', { userId: user, password, nftAddress: wisp.recipient_address, ownerWif });
const face = () => card.getAttribute('data-face');
card.querySelector('button[aria-label="Click to flip • Drag to reorder"]').click();
await waitFor('the blockchain face', () => face() === 'blockchain' && card.innerText.includes('Mint TX:'));
await waitFor("the card's balance", () => {
  const b = card.querySelector('[aria-label="Card balance"]');
  return b && /^\d+\.\d{8} BCH$/.test(b.textContent.trim());
});
// The sweep's address field spans the face, not the few letters left beside its buttons.
(await button('↓ Sweep Funds')).click();
const sweepField = await waitFor('the sweep address field', () => card.querySelector('input[aria-label="Sweep address"]'));
const fieldWidth = sweepField.getBoundingClientRect().width;
if (fieldWidth < 0.9 * sweepField.parentElement.getBoundingClientRect().width) throw new Error('the sweep address field is squeezed to ' + fieldWidth + ' px');
card.querySelector('button[aria-label="Close sweep"]').click();
card.querySelector('button[aria-label="Flip to relationship stats"]').click();
await waitFor('the visualizer face', () => face() === 'visualizer');
card.querySelector('button[title="Flip to front"]').click();
await waitFor('the front again', () => face() === 'front');

// Change the main model in place: provider, then model, then save.
(await waitFor('the model editor', () => card.querySelector('button[title="Edit model"]'))).click();
const option = (text) => waitFor('the option ' + text, () => [...card.querySelectorAll('[role="option"]')].find((o) => visible(o) && o.textContent.trim() === text));
(await option('OpenAI')).click();
(await option('GPT-4o')).click();
card.querySelector('button[title="Save"]').click();
await waitFor('the new model on the card', () => !card.querySelector('button[title="Save"]') && card.innerText.includes('GPT-4o'));
const [changed] = await ipc.invoke('list_wisps', { userId: user, password });
if (changed.ai_model !== 'gpt-4o') throw new Error('the model was not saved: ' + changed.ai_model);
await waitFor('the new model in the roster', () =>
  [...document.querySelectorAll('aside[aria-label="Roster"] li')].some((li) => li.innerText.includes('Nova') && li.innerText.includes('GPT-4o')));
