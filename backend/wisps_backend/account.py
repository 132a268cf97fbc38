"""Accounts as the operations meet them: checking who calls, and where an account's files live.

Layout under the data folder:  users/<user_id>/wisps/<wisp_id>/avatar.png
Every path is built from an identifier that has been validated (ids.py) or that this backend
made itself, and is checked to stay inside the data folder.
"""
import contextlib
import datetime
import os
import time

from . import files, ids, passwords, sealing, sign_in_delay, storage
from .errors import BackendError

INVALID_PASSWORD = "Invalid password"
USER_NOT_FOUND = "User not found"
WISP_NOT_FOUND = "Wisp not found"
NOT_SIGNED_IN = "Not signed in as this account"


def now_seconds():
    return int(time.time())


def iso_time(seconds=None):
    moment = datetime.datetime.fromtimestamp(now_seconds() if seconds is None else seconds, datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def inside(base, *parts):
    """`parts` joined under `base`; refused when the path, links followed, leads outside it."""
    path = os.path.join(base, *parts)
    real_base = os.path.realpath(base)
    if os.path.commonpath([real_base, os.path.realpath(path)]) != real_base:
        raise BackendError("Refusing a path outside the data folder")
    return path


def users_root(data_dir):
    return os.path.join(data_dir, "users")


def account_dir(data_dir, user_id):
    return inside(users_root(data_dir), ids.user_id(user_id))


def wisps_root(data_dir, user_id):
    return os.path.join(account_dir(data_dir, user_id), "wisps")


def wisp_dir(data_dir, user_id, wisp_id):
    return inside(wisps_root(data_dir, user_id), ids.wisp_id(wisp_id))


def find_user(conn, user_id):
    return storage.accounts.user(conn, user_id)


def require_user(conn, user_id):
    row = find_user(conn, user_id)
    if row is None:
        raise BackendError(USER_NOT_FOUND)
    return row


def require_wisp(conn, user_id, wisp_id):
    row = storage.wisps.owned(conn, wisp_id, user_id)
    if row is None:
        raise BackendError(WISP_NOT_FOUND)
    return row


class Account:
    """A signed-in account: its id, and the key to its sealed data. It seals and opens like a
    sealing.Key, deriving the key (a deliberately slow step) only when first needed, and only
    once while the password is held (held_password.py). `state` is the backend's (state.py)."""

    def __init__(self, state, row, password, held=None):
        self._state = state
        self.user_id = row["user_id"]
        self._hash = row["password_hash"]
        self._salt = row["key_salt"]
        self._password = password
        self._held = held
        self._key = held.key if held is not None else None

    @property
    def key(self):
        if self._key is None:
            self._key = sealing.Key(self._password, self._salt)
            if self._held is not None:
                self._held.key = self._key
        return self._key

    def hold(self):
        """Keeps this account's password, and its key once derived, for the calls that follow
        (after a sign-in or a creation)."""
        self._held = self._state.held_passwords.hold(self.user_id, self._hash, self._salt, self._password, self._key)

    @contextlib.contextmanager
    def exclusive(self):
        """Serialises, within this process, the work on this account that seals data or changes
        its key (the database's write lock does the same across processes)."""
        with self._state.account_locks(self.user_id):
            yield

    def unlock(self):
        """Derives the key now, e.g. before taking the database's write lock."""
        return self.key

    def require_current(self, conn):
        """Inside a write transaction, before sealing something new: the account still exists and
        still seals under this key. A master-password change since sign-in would otherwise leave
        the new item sealed under a key that no password opens any more."""
        row = require_user(conn, self.user_id)
        if row["key_salt"] != self._salt:
            raise BackendError(INVALID_PASSWORD)

    def seal_json(self, value):
        return self.key.seal_json(value)

    def open_json(self, text):
        return self.key.open_json(text)


@contextlib.contextmanager
def sealing_write(acct, conn):
    """A write transaction that seals under `acct`'s key: after any password change of the account
    that is still running, and refused when the key changed since sign-in."""
    with acct.exclusive(), storage.writing(conn):
        acct.require_current(conn)
        yield conn


def check_password(state, conn, user_id, password):
    """The account opened with `password`. Failures count towards the account's growing delay,
    and while it lasts every attempt is refused unchecked."""
    row = find_user(conn, user_id)
    if row is None:
        raise BackendError(USER_NOT_FOUND)
    sign_in_delay.check_allowed(conn, user_id)
    held = state.held_passwords.find(row, password)
    if held is None and not passwords.verify_password(password, row["password_hash"]):
        sign_in_delay.failed(conn, user_id)
        raise BackendError(INVALID_PASSWORD)
    sign_in_delay.succeeded(conn, user_id)
    return Account(state, row, password, held)


def sign_in(ctx, index=0):
    """The account named by argument `index`, opened with the "password" secret."""
    user_id = ids.user_id(ctx.arg(index, "user_id"))
    password = ctx.secret("password")
    return check_password(ctx.state, ctx.db(), user_id, password)


def remember_signed_in(conn, user_id):
    """The app signed in as `user_id`: from now on operations without a password act on its
    wisps only."""
    with storage.writing(conn):
        storage.accounts.set_signed_in(conn, user_id)


def known_user(ctx, index=0):
    """For operations the app sends without a password: the account must exist and be the one
    the app signed in. The page cannot hand the backend a token, so the backend ties such calls
    to the account that last passed a sign-in here."""
    user_id = ids.user_id(ctx.arg(index, "user_id"))
    conn = ctx.db()
    require_user(conn, user_id)
    if storage.accounts.signed_in_user(conn) != user_id:
        raise BackendError(NOT_SIGNED_IN)
    return user_id


def remove_leftovers(data_dir):
    """At start: folders under users/ with no account (an account deleted or created half-way
    before a kill) and staging folders of migrations that never finished. The persistent process
    does this as it starts, inside a write transaction: a creation makes its folder only after
    its row is committed, so no creation in flight is taken for a leftover."""
    root = users_root(data_dir)
    conn = storage.connection(data_dir)
    with storage.writing(conn):
        known = set(storage.accounts.user_ids(conn))
        try:
            entries = list(os.scandir(root))
        except FileNotFoundError:
            return []
        removed = []
        for entry in entries:
            if entry.name in known or not entry.is_dir(follow_symlinks=False):
                continue
            if files.remove_tree(entry.path):
                removed.append(entry.name)
    return sorted(removed)
