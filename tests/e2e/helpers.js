// Shared by every self-test script (the driver puts it first): find, type, click, and wait for a
// condition. Nothing here waits a fixed time. Every wait ends when its condition holds or when its
// budget is spent. Each wait's budget (selfTestWaitMs, written by the driver) counts from the
// wait's own start, so on a loaded machine the slow steps before it do not eat its time; the
// whole run's budget (selfTestBudgetMs) ends a little before the app's own watchdog, so a broken
// run fails naming what it waited for rather than being killed.
const selfTestDeadline = Date.now() + selfTestBudgetMs;
const waitBudgetMs = typeof selfTestWaitMs === 'number' ? selfTestWaitMs : selfTestBudgetMs;
const POLL_MS = 50;

// When a wait starting now gives up.
const waitDeadline = () => Math.min(selfTestDeadline, Date.now() + waitBudgetMs);

// What is on screen: text outside hidden tab layers, which stay mounted and would drown it.
function pageText() {
  if (!document.body) return '';
  const parts = [];
  let length = 0;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node && length < 600; node = walker.nextNode()) {
    const el = node.parentElement;
    const text = node.textContent.trim();
    if (!text || !el || el.offsetParent === null || el.closest('[inert]')) continue;
    parts.push(text);
    length += text.length + 3;
  }
  return parts.join(' | ').slice(0, 600);
}

// The page's last complaints, so a run that stalls says why.
const pageErrors = [];
for (const level of ['error', 'warn']) {
  const original = console[level].bind(console);
  console[level] = (...args) => {
    const said = (a) => {
      if (a instanceof Error) return a.message;
      if (typeof a === 'string') return a;
      try { return JSON.stringify(a); } catch { return String(a); }
    };
    pageErrors.push(args.map(said).join(' ').slice(0, 300));
    if (pageErrors.length > 8) pageErrors.shift();
    original(...args);
  };
}

const timedOut = (what) => new Error('timed out waiting for ' + what + '; page shows: ' + pageText() +
  (pageErrors.length ? '\nconsole: ' + pageErrors.join('\n         ') : ''));

// Resolves with fn()'s first truthy value. fn is checked after every change of the page (so a state
// that lasts only a moment is still seen) and on a short poll for state outside the page.
function waitFor(what, fn) {
  const deadline = waitDeadline();
  return new Promise((resolve, reject) => {
    let observer = null;
    let timer = 0;
    const finish = (settle, value) => {
      if (observer) observer.disconnect();
      clearTimeout(timer);
      settle(value);
    };
    const check = () => {
      let value;
      try {
        value = fn();
      } catch (e) {
        finish(reject, e);
        return true;
      }
      if (value) {
        finish(resolve, value);
        return true;
      }
      if (Date.now() > deadline) {
        finish(reject, timedOut(what));
        return true;
      }
      return false;
    };
    if (check()) return;
    observer = new MutationObserver(check);
    observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    const poll = () => { if (!check()) timer = setTimeout(poll, POLL_MS); };
    timer = setTimeout(poll, POLL_MS);
  });
}

// Resolves once the asynchronous check() (a command's answer, say) is truthy; polled.
async function until(what, check) {
  const deadline = waitDeadline();
  while (!(await check())) {
    if (Date.now() > deadline) throw timedOut(what);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

// For what only the driver can see (the app ending, restarting): waits out the budget, then fails
// with `failure`. The driver's check of the exit status decides the run long before that.
async function untilTheEnd(failure) {
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, selfTestDeadline - Date.now())));
  throw new Error(failure);
}

// Runs call() again while the command's rate limit refuses it; refused calls do not extend the
// limit, so the call goes through as soon as its interval has passed.
async function whenAllowed(what, call) {
  const deadline = waitDeadline();
  for (;;) {
    try {
      return await call();
    } catch (e) {
      if (!/^Please wait \d+ ms before retrying this action$/.test(String(e))) throw e;
      if (Date.now() > deadline) throw timedOut(what + ' (still refused: ' + e + ')');
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
  }
}

// Tabs stay mounted in inert, transparent layers: what lies in one is not on screen.
const visible = (el) => el && el.offsetParent !== null && getComputedStyle(el).visibility !== 'hidden' && !el.closest('[inert]');
const byText = (selector, text) =>
  [...document.querySelectorAll(selector)].find((el) => visible(el) && el.textContent.trim() === text);
const button = (text) => waitFor('button "' + text + '"', () => {
  const b = byText('button', text);
  return b && !b.disabled ? b : null;
});
const textShown = (text) => waitFor('"' + text + '"', () => document.body.innerText.includes(text));

// Inputs by their label text or placeholder; React sees the value through the native setter.
function inputFor(name) {
  const label = [...document.querySelectorAll('label')].find((l) => visible(l) && l.textContent.trim().startsWith(name));
  const byLabel = label && (label.control || label.querySelector('input') || (label.htmlFor && document.getElementById(label.htmlFor)));
  return byLabel || [...document.querySelectorAll('input')].find((i) => visible(i) && i.placeholder === name);
}
async function type(name, value) {
  const input = await waitFor('input "' + name + '"', () => inputFor(name));
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
async function click(text) {
  (await button(text)).click();
}

// A pinning-service token of the right form; the local IPFS stand-in accepts it.
const pinataToken = 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJlMmUifQ.c2lnbmF0dXJlLXNpZ25hdHVyZQ';

// A new user's account, from the first-run screen to the signed-in frame with an empty roster.
async function createAccount(user, password) {
  await textShown('Create New Account');
  await click('Create New Account');
  await click('Get Started');
  await type('Username', user);
  await type('Master Password', password);
  await type('Confirm Master Password', password);
  await click('Create Account');
  await click('Skip for now');
  await type('Pinata JWT Token', pinataToken);
  await click('Continue');
  await click('Get Started');
  await textShown('WISPS (0 loaded)');
}

// A wisp made through the backend, as the creation wizard would leave it (no chain, no avatar).
function makeWisp(user, password, name, fields = {}) {
  return whenAllowed('making ' + name, () => window.__WISPS_IPC__.invoke('create_wisp', {
    userId: user, password, name, genesisPrompt: 'You are ' + name + '.', aiProvider: 'openai', aiModel: 'gpt-4o',
    voiceModel: '', ownerPubkey: '', encryptGenesis: false, favoriteColor: '#33aaff', avatarFile: null,
    generateAvatar: false, avatarStyle: null, ...fields,
  }));
}

// Signing out and in again loads what was made behind the page's back into the roster.
async function signInAgain(user, password, wisps) {
  await click('Logout');
  await type('Username', user);
  await type('Enter your master password', password);
  await click('Sign In');
  await textShown('WISPS (' + wisps + ' loaded)');
}
