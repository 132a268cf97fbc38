"""What the backend keeps in memory while it runs, beside its database. The mode that runs the
operations owns one State (the server for its whole life, a one-shot run for its one operation)
and hands it to every operation in its context, as `ctx.state`. None of it is written anywhere."""
import sys
import threading
import traceback

from . import held_password, watch


class KeyedLocks:
    """One lock per key, made when first asked for: `with locks(key):`."""

    def __init__(self, kind=threading.Lock):
        self._kind = kind
        self._locks = {}
        self._guard = threading.Lock()

    def __call__(self, key):
        with self._guard:
            return self._locks.setdefault(key, self._kind())


class Guarded:
    """A dictionary read or changed only under its lock: `with guarded as items:`."""

    def __init__(self):
        self._lock = threading.Lock()
        self._items = {}

    def __enter__(self):
        self._lock.acquire()
        return self._items

    def __exit__(self, *_):
        self._lock.release()


class BackgroundJobs:
    """Jobs by key, run one after another on a thread of their own, so that whoever queues them
    never waits for them; a job queued again while it waits runs once, as queued last. A job's
    failure is logged and the next one runs."""

    def __init__(self, name):
        self._name = name
        self._jobs = {}
        self._worker = None
        self._changed = threading.Condition()

    def put(self, key, job):
        with self._changed:
            self._jobs[key] = job
            if self._worker is None:
                self._worker = threading.Thread(target=self._run, name=self._name, daemon=True)
                self._worker.start()

    def wait_idle(self, timeout=None):
        """True once nothing is queued or running (tests, before their data folder goes)."""
        with self._changed:
            return self._changed.wait_for(lambda: self._worker is None, timeout)

    def _run(self):
        while True:
            with self._changed:
                if not self._jobs:
                    self._worker = None
                    self._changed.notify_all()
                    return
                job = self._jobs.pop(next(iter(self._jobs)))
            try:
                job()
            except Exception:  # noqa: BLE001  (one job's fault must not stop the others)
                traceback.print_exc(file=sys.stderr)


class State:
    def __init__(self):
        # The signed-in account's password, so that its later calls skip the slow check.
        self.held_passwords = held_password.HeldPasswords()
        # Serialises the work on one account that seals data or changes its key (re-entrant: a
        # sealing write may run inside such work).
        self.account_locks = KeyedLocks(threading.RLock)
        # Who asked to hear about a wisp's chain.
        self.chain_watches = watch.Watches()
        # wisp id -> its chat turn still streaming, which a new turn or a cancel ends.
        self.streaming_turns = Guarded()
        # wisp id -> (token, expires_at): the wisp's logins at the hub.
        self.hub_logins = Guarded()
        # The hub keeps one challenge per wisp: two logins of one wisp at once would void each other's.
        self.hub_login_turns = KeyedLocks()
        # Wisps waiting to be listed on the hub, after a mint, a sign-in or a new avatar.
        self.hub_listings = BackgroundJobs("hub-listing")
        # "link": the signed-in owner's wisps kept on the network (ops.hub_link makes it on first use).
        self.hub_link = Guarded()
        # group conversation id -> its lock: a prefetch and a sequential continue must not both
        # take the same turn number.
        self.conversation_locks = KeyedLocks()
