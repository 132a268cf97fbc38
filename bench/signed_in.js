// Signs in to the account shell_bench.py made beforehand (BENCH_USER, BENCH_PASSWORD, with
// WISP_COUNT wisps), times the Dashboard from the signed-in frame's first showing to all of its
// cards drawn with their balances, and sits on the signed-in frame with nothing moving for IDLE_MS,
// so that shell_bench.py can measure the app's idle memory and processor use; returns when the
// roster showed (wall clock, ms since the epoch). With CHAT_TURNS > 0 it then opens the first wisp's chat and times Enter to the
// first text of the (canned) reply on screen, turn by turn, each beside the same turn sent
// straight to a backend of the bench's own (the stand-in's own time). helpers.js goes first.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const user = BENCH_USER, password = BENCH_PASSWORD;

await textShown('Sign in to your account');
await type('Username', user);
await type('Enter your master password', password);
await click('Sign In');
// The Dashboard's own figure: from the signed-in frame's first showing to every wisp's card in the
// Dashboard's list and the balances answered (the total shows its sum, not "..."), painted.
await waitFor('the signed-in frame', () => document.querySelector('nav[aria-label="Tabs"]'));
const frameShown = performance.now();
await waitFor('every card on the Dashboard with its balance', () => {
  const cards = document.querySelectorAll('ul[aria-label="Your wisps"] > li[data-dashboard-wisp]').length;
  const total = document.querySelector('[aria-label="Total Balance"]');
  return cards === WISP_COUNT && total && total.getAttribute('aria-busy') === 'false' && /BCH/.test(total.textContent);
});
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const dashboardMs = performance.now() - frameShown;
await textShown('WISPS (' + WISP_COUNT + ' loaded)');
const signin = Date.now();
await sleep(IDLE_MS);
const result = { signin_epoch_ms: signin, dashboard_ms: dashboardMs };

if (CHAT_TURNS > 0) {
  (await waitFor('the Chat tab', () => [...document.querySelectorAll('nav[aria-label="Tabs"] button')]
    .find((b) => visible(b) && b.textContent.trim() === 'Chat'))).click();
  const card = await waitFor('a roster card', () => [...document.querySelectorAll('aside[aria-label="Roster"] button[data-wisp-id]')]
    .find(visible));
  const wispId = card.getAttribute('data-wisp-id');
  card.click();
  const box = await waitFor('the message box', () => {
    const b = document.querySelector('textarea[aria-label^="Message "]');
    return visible(b) && !b.disabled ? b : null;
  });
  const messages = () => (document.querySelector('[aria-label="Messages"]:not([aria-hidden])') || {}).innerText || '';
  const replies = () => messages().split('You said:').length - 1;
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
  const backendEcho = window.webkit.messageHandlers.echo_backend;
  const enter = [], bare = [];
  for (let turn = 0; turn < CHAT_TURNS; turn++) {
    const before = replies();
    setter.call(box, 'hello number ' + turn);
    box.dispatchEvent(new Event('input', { bubbles: true }));
    const t0 = performance.now();
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await waitFor('the reply to turn ' + turn, () => replies() > before);
    enter.push(performance.now() - t0);
    await waitFor('the message box again', () => !box.disabled);
    // The same turn straight to the bench's backend: what the stand-in itself takes.
    const t1 = performance.now();
    const line = await backendEcho.postMessage(JSON.stringify({
      args: [user, wispId, 'hello again ' + turn], command: 'send-message', id: 'chat_' + turn, secrets: { password },
    }));
    if (!('result' in JSON.parse(line))) throw new Error('the bench backend answered ' + line);
    bare.push(performance.now() - t1);
    await sleep(600); // the chat commands' shared interval
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  Object.assign(result, { chat_enter_ms: median(enter), chat_backend_ms: median(bare),
    chat_enter_all_ms: enter, chat_backend_all_ms: bare });
}
return result;
