// Ends the self-test as a failure (exit status 1).
throw new Error('ending the self-test as a failure on purpose');
