// The page's alert, confirm and prompt show as the app's own dialogs (titled with the app's name,
// never the page's address; the driver checks the logged titles) and hand the user's answer back:
// OK and Cancel of a confirm, the text typed into a prompt or its Cancel, an alert's OK.
const asked = [
  ['confirm OK', () => window.confirm('Delete Nova?'), true],
  ['confirm Cancel', () => window.confirm('Really delete Nova?'), false],
  ['prompt with typed text', () => window.prompt('New name?', 'Nova'), 'Vega'],
  ['prompt Cancel', () => window.prompt('New name?', 'Nova'), null],
  ['alert OK', () => window.alert('Backup saved'), undefined],
];
for (const [what, ask, expected] of asked) {
  const got = ask();
  if (got !== expected) throw new Error(what + ': answered ' + JSON.stringify(got) + ', expected ' + JSON.stringify(expected));
}
// The page goes on working after its dialogs.
const ipc = window.__WISPS_IPC__;
const first = await ipc.invoke('check_first_run', {});
if (typeof first.is_first_run !== 'boolean') throw new Error('the page stopped talking to the shell: ' + JSON.stringify(first));
