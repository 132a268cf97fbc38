// A new user's first minutes: first run -> create account -> signed in -> locked by inactivity
// -> unlock -> sign out -> sign in again. Against the stand-in backend with an empty data folder.
const user = 'e2e-alice';
const password = 'Correct-Horse-42!';

// The prelude shortened the auto-lock timeout to three seconds, which one slow step of a busy
// machine can leave the page idle for, hiding what the flow waits on. A user moving the mouse keeps
// the session awake until the flow leaves it alone to lock: the moves are due before the lock's
// timer, so they always come first.
let moving = 0;
const keepAwake = () => { moving = setInterval(() => window.dispatchEvent(new MouseEvent('mousemove')), 250); };
const leaveAlone = () => clearInterval(moving);

keepAwake();
await createAccount(user, password);

// Signed in: the frame's top bar names the user and an empty roster.
await textShown(user);

// Left alone, the page locks.
leaveAlone();
const locked = () => document.body.innerText.includes('Session Locked');
await textShown('Session Locked');
// Locking told the backend to stop holding the password; the command reaches it on its own too.
const forgot = await window.__WISPS_IPC__.invoke('forget_password', {});
if (forgot?.success !== true) throw new Error('forget_password answered ' + JSON.stringify(forgot));
await type('Master password', 'wrong password');
await click('🔓 Unlock');
// Wait for the answer before typing again: a late refusal empties the field.
const answer = await waitFor('the answer to a wrong password',
  () => (!locked() ? 'unlocked' : document.body.innerText.includes('Incorrect password') ? 'refused' : null));
if (answer === 'unlocked') throw new Error('a wrong password unlocked the session');
await type('Master password', password);
keepAwake();
await click('🔓 Unlock');
await waitFor('the lock screen to go', () => !locked());

await signInAgain(user, password, 0);
leaveAlone();
