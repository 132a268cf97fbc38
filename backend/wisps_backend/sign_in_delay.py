"""Growing delays per account after failed password checks, so that guessing is slow.

The first FREE_ATTEMPTS failures cost nothing; after that each attempt must wait FIRST_DELAY
seconds after the last failure, doubled with every further failure up to MAX_DELAY. While an
account waits every attempt is refused at once, the right password too, without checking it;
once the delay has passed the right password works at once and clears the count.

The count lives in the database, so restarts and one-shot runs share it. `now` is the clock
(wall time: the count outlives the process); tests replace it.
"""
import math
import time

from . import storage
from .errors import BackendError

FREE_ATTEMPTS = 3
FIRST_DELAY = 1.0
MAX_DELAY = 300.0
TOO_MANY = "Too many failed sign-in attempts. Try again in %d seconds."

now = time.time


def delay_after(failures):
    if failures < FREE_ATTEMPTS:
        return 0.0
    return min(FIRST_DELAY * 2 ** (failures - FREE_ATTEMPTS), MAX_DELAY)


def seconds_to_wait(conn, user_id):
    row = storage.accounts.sign_in_failures(conn, user_id)
    if row is None:
        return 0.0
    delay = delay_after(row["failures"])
    # A clock set back never makes the wait longer than the delay itself.
    return max(0.0, min(row["last_at"] + delay - now(), delay))


def check_allowed(conn, user_id):
    """Refuses the attempt while the account must wait."""
    wait = seconds_to_wait(conn, user_id)
    if wait > 0:
        raise BackendError(TOO_MANY % max(1, math.ceil(wait)))


def failed(conn, user_id):
    with storage.writing(conn):
        storage.accounts.count_sign_in_failure(conn, user_id, now())


def succeeded(conn, user_id):
    if storage.accounts.has_sign_in_failures(conn, user_id):
        with storage.writing(conn):
            storage.accounts.clear_sign_in_failures(conn, user_id)
