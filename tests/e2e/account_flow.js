// A new user's first minutes: first run -> create account -> signed in -> locked by inactivity
// -> unlock -> sign out -> sign in again. Against the stand-in backend with an empty data folder.
const user = 'e2e-alice';
const password = 'Correct-Horse-42!';

await textShown('Create New Account');
await click('Create New Account');
await type('Username', user);
await type('Master Password', password);
await type('Confirm Master Password', password);
await click('Create Account');
await click('Skip for now');
await click('Get Started');

// Signed in: the frame's top bar names the user and an empty roster.
await textShown('WISPS (0 loaded)');
await textShown(user);

// The prelude shortened the auto-lock delay; leave the page alone until it locks.
await textShown('Session Locked');
await type('Master password', 'wrong password');
await click('🔓 Unlock');
await sleep(500);
if (!document.body.innerText.includes('Session Locked')) throw new Error('a wrong password unlocked the session');
await type('Master password', password);
await click('🔓 Unlock');
await waitFor('the lock screen to go', () => !document.body.innerText.includes('Session Locked'));

await click('Logout');
await type('Username', user);
await type('Enter your master password', password);
await click('Sign In');
await textShown('WISPS (0 loaded)');
