"""Chain watches: who asked to hear about a wisp's chain, and how to tell them. A watch is a
stream of the request that started it; it outlives that request's answer."""
import threading


class Watches:
    def __init__(self):
        self._lock = threading.Lock()
        self._watchers = {}  # (user_id, wisp_id) -> stream function

    def start(self, user_id, wisp_id, streams):
        with self._lock:
            self._watchers[(user_id, wisp_id)] = streams

    def stop(self, user_id, wisp_id):
        with self._lock:
            return self._watchers.pop((user_id, wisp_id), None) is not None

    def notify(self, wisp_id, event_type, payload):
        """Tells every watch of the wisp; a watch whose way out is gone is dropped."""
        with self._lock:
            targets = [(key, fn) for key, fn in self._watchers.items() if key[1] == wisp_id]
        for key, fn in targets:
            try:
                fn("chain_state_event", {"event_type": event_type, "wisp_id": wisp_id, "payload": payload})
            except (OSError, ValueError):
                with self._lock:
                    self._watchers.pop(key, None)
