// Sits on the sign-in screen with nothing moving, for shell_bench.py to measure the app's idle
// memory and processor use. Returns when the sign-in screen showed (wall clock, ms since the
// epoch) so the measurement can be placed after it. shell_bench.py puts in how long to sit.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
while (!document.body.innerText.includes('Sign in to your account')) await sleep(50);
const signin = Date.now();
await sleep(IDLE_MS);
return { signin_epoch_ms: signin };
