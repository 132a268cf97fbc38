// Shared by the self-test scripts that drive the interface: find, type, click, wait.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, fn, ms = 20000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = fn();
    if (value) return value;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what + '; page shows: ' + document.body.innerText.slice(0, 400));
    await sleep(50);
  }
}

const visible = (el) => el && el.offsetParent !== null && getComputedStyle(el).visibility !== 'hidden';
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
