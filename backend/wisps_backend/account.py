"""Accounts as the operations meet them: checking who calls, and where an account's files live.

Layout under the data folder:  users/<user_id>/wisps/<wisp_id>/avatar.png
Every path is built from an identifier that has been validated (ids.py) or that this backend
made itself, and is checked to stay inside the data folder.
"""
import datetime
import os
import time

from . import ids, passwords, sealing
from .errors import BackendError

INVALID_PASSWORD = "Invalid password"
USER_NOT_FOUND = "User not found"
WISP_NOT_FOUND = "Wisp not found"


def now_seconds():
    return int(time.time())


def iso_time(seconds=None):
    moment = datetime.datetime.fromtimestamp(now_seconds() if seconds is None else seconds, datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def _inside(base, *parts):
    path = os.path.join(base, *parts)
    real_base = os.path.realpath(base)
    if os.path.commonpath([real_base, os.path.realpath(path)]) != real_base:
        raise BackendError("Refusing a path outside the data folder")
    return path


def users_root(data_dir):
    return os.path.join(data_dir, "users")


def account_dir(data_dir, user_id):
    return _inside(users_root(data_dir), ids.user_id(user_id))


def wisps_root(data_dir, user_id):
    return os.path.join(account_dir(data_dir, user_id), "wisps")


def wisp_dir(data_dir, user_id, wisp_id):
    return _inside(wisps_root(data_dir, user_id), ids.wisp_id(wisp_id))


def find_user(conn, user_id):
    return conn.execute("SELECT * FROM users WHERE user_id = ?", (user_id,)).fetchone()


def require_user(conn, user_id):
    row = find_user(conn, user_id)
    if row is None:
        raise BackendError(USER_NOT_FOUND)
    return row


def require_wisp(conn, user_id, wisp_id):
    row = conn.execute("SELECT * FROM wisps WHERE wisp_id = ? AND user_id = ?", (wisp_id, user_id)).fetchone()
    if row is None:
        raise BackendError(WISP_NOT_FOUND)
    return row


class Account:
    """A signed-in account: its id, and the key to its sealed data. It seals and opens like a
    sealing.Key, deriving the key (a deliberately slow step) only when first needed."""

    def __init__(self, row, password):
        self.user_id = row["user_id"]
        self._salt = row["key_salt"]
        self._password = password
        self._key = None

    @property
    def key(self):
        if self._key is None:
            self._key = sealing.Key(self._password, self._salt)
        return self._key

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


def check_password(row, password):
    if row is None:
        raise BackendError(USER_NOT_FOUND)
    if not passwords.verify_password(password, row["password_hash"]):
        raise BackendError(INVALID_PASSWORD)
    return Account(row, password)


def sign_in(ctx, index=0):
    """The account named by argument `index`, opened with the "password" secret."""
    user_id = ids.user_id(ctx.arg(index, "user_id"))
    password = ctx.secret("password")
    return check_password(find_user(ctx.db(), user_id), password)


def known_user(ctx, index=0):
    """For operations the app sends without a password: the account must exist."""
    user_id = ids.user_id(ctx.arg(index, "user_id"))
    require_user(ctx.db(), user_id)
    return user_id
