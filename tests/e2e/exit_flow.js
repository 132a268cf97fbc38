// Two wisps with conversations, tabs and selection, then quitting: the save dialog appears,
// Anchor saves both sessions and the app exits with status 0 (the driver checks the status).
const ipc = window.__WISPS_IPC__;
const user = 'e2e-bob';
const password = 'Another-Good-Pass-7';
const wispSettings = {
  userId: user, genesisPrompt: 'A quiet helper.', aiProvider: 'openai', aiModel: 'gpt-4o', voiceModel: '',
  ownerPubkey: '02' + '11'.repeat(32), password, encryptGenesis: false, favoriteColor: '#00ff88', generateAvatar: false,
};

await textShown('Create New Account');
if (!(await ipc.invoke('create_user_account', { userId: user, password })).success) throw new Error('account');
const first = await ipc.invoke('create_wisp', { ...wispSettings, name: 'Nova' });
// A second creation within 5 s is throttled, so the second wisp is minted instead.
const mint = await ipc.invoke('prepare_wisp_mint', { ...wispSettings, name: 'Sol', userAddress: 'bitcoincash:qqqqzqsrqszsvpcgpy9qkrqdpc83qygjzvcnueldtz' });
const second = await ipc.invoke('finalize_wisp_mint', { userId: user, pendingId: mint.pending_id, mintTxid: 'ab'.repeat(32), password });
if (second.wisp_id !== mint.wisp_id) throw new Error('the minted wisp is not the prepared one');

await type('Username', user);
await type('Enter your master password', password);
await click('Sign In');
await textShown('WISPS (2 loaded)');

// Tabs and selection: on "Chat" (id dashboard) Ctrl adds a second wisp; on "Blocks" a click selects one alone.
const card = (id) => document.querySelector(`[data-wisp-id="${id}"]`);
const pressed = (id) => card(id).getAttribute('aria-pressed') === 'true';
await click('Chat');
card(first.wisp_id).click();
card(second.wisp_id).dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: true }));
await waitFor('both wisps selected on Chat', () => pressed(first.wisp_id) && pressed(second.wisp_id));
await click('Blocks');
card(second.wisp_id).click();
await waitFor('one wisp selected on Blocks', () => pressed(second.wisp_id) && !pressed(first.wisp_id));
await click('Chat');
await waitFor('Chat keeps its own selection', () => pressed(first.wisp_id) && pressed(second.wisp_id));

// A conversation with each wisp leaves both sessions open.
// One message per 500 ms: the second is sent again until the limit lets it through.
for (const wisp of [first, second]) {
  const turn = await whenAllowed('a message to ' + wisp.name,
    () => ipc.invoke('send_message', { userId: user, wispId: wisp.wisp_id, message: 'Hello ' + wisp.name, password }));
  if (!turn.success) throw new Error('send_message: ' + JSON.stringify(turn));
}

// Quit (the driver sends SIGTERM once this file exists) and save.
const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
await ipc.invoke('plugin:fs|write_text_file', { path: home + '/ready-to-quit', data: 'now' });
await textShown('Save Your Conversation?');
// The app would end with status 0 too if it quit without asking: the driver checks this was reached.
await ipc.invoke('plugin:fs|write_text_file', { path: home + '/asked-to-save', data: 'yes' });
await click('Anchor');
await untilTheEnd('the app did not exit after anchoring');
