"""The master password of the account signed in here, held so that its later calls are checked
without deriving the password again.

The app sends the master password with nearly every call. Deriving it each time (scrypt, 16 MiB
of memory) made a chat turn slow and, through the allocator's per-thread pools, the process
large. So once a sign-in, an account creation or a password change has checked or set the
password the slow way, this process keeps: a tag of the password (HMAC-SHA256 under a key drawn
at random when the backend starts, never written anywhere), the stored hash and key salt it was
checked against, and the account's sealing key once derived.

A later call matches only with a password whose tag is equal (compared in constant time), for an
account whose stored hash and key salt are unchanged: that is the same password, and a caller
without it learns nothing it would not from the slow check. Anything else goes the slow way.
The app reports a lock or a sign-out, and then nothing is held until the next sign-in.
"""
import hashlib
import hmac
import os
import threading


class Held:
    """One account's held password: what it was checked against, and its key once derived."""

    def __init__(self, user_id, password_hash, key_salt, tag, key=None):
        self.user_id = user_id
        self.password_hash = password_hash
        self.key_salt = key_salt
        self._tag = tag
        self.key = key

    def matches(self, row, tag):
        return (row["password_hash"] == self.password_hash and row["key_salt"] == self.key_salt
                and hmac.compare_digest(tag, self._tag))


class HeldPasswords:
    """What this process holds: at most one account's password, under a key of its own."""

    def __init__(self):
        self._key = os.urandom(32)
        self._held = {}  # user id -> Held
        self._guard = threading.Lock()

    def _tag(self, password):
        return hmac.new(self._key, password.encode("utf-8"), hashlib.sha256).digest()

    def hold(self, user_id, password_hash, key_salt, password, key=None):
        """Holds `password` for the account, in place of anything held before: one account is
        signed in at a time."""
        held = Held(user_id, password_hash, key_salt, self._tag(password), key)
        with self._guard:
            self._held.clear()
            self._held[user_id] = held
        return held

    def find(self, row, password):
        """What is held for the account of `row` when `password` is the held one; else None."""
        with self._guard:
            held = self._held.get(row["user_id"])
        return held if held is not None and held.matches(row, self._tag(password)) else None

    def holding(self, user_id):
        """Whether the account of `user_id` is the one signed in here."""
        with self._guard:
            return user_id in self._held

    def drop(self):
        """Forgets every held password and key (the app locked or signed out)."""
        with self._guard:
            self._held.clear()
