"""Errors in the forms the app's bridge expects.

A BackendError's message reaches the user: in persistent mode as the reply's "error" text, in
one-shot mode on standard error with a non-zero exit. Never put a secret in one.
"""


class BackendError(Exception):
    """A failure the user should see, worded for the user."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


class UnknownOperation(BackendError):
    def __init__(self, name):
        super().__init__("Unknown command: %s" % name)


def internal_error_text(operation, exc):
    """The reply for an unexpected exception: its kind only, its details go to the log."""
    return "Internal error in %s: %s" % (operation, type(exc).__name__)
