// Turns auto-lock on with a timeout of three seconds. The timeout is the user's setting, in
// minutes; a fraction of a minute is as valid as a whole one, so the app runs unchanged.
localStorage.setItem('wisps-autolock-settings', JSON.stringify({ autoLockEnabled: true, autoLockTimeout: 0.05 }));
