// Turns auto-lock on and makes its five minutes pass in a second and a half.
localStorage.setItem('wisps-autolock-settings', JSON.stringify({ autoLockEnabled: true, autoLockTimeout: 5 }));
{
  const realSetTimeout = window.setTimeout.bind(window);
  window.setTimeout = (fn, ms, ...rest) => realSetTimeout(fn, ms === 5 * 60 * 1000 ? 1500 : ms, ...rest);
}
