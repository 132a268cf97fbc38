"""One request to the local model server, bounded in time and in size, that a stop can end.

What the server answers is not trusted to end: a reply longer than MAX_REPLY_CHARS is cut with a
note the user sees, and the call ends at its deadline however slowly the server drips (its
connection shut then, mid-line or mid-header alike). Ending, for whatever reason, closes the
connection, so neither it nor the thread reading it outlives the turn. The server is always asked to stream, so a reply can be cut without reading all of it."""
import json
import socket
import threading
import time
import urllib.parse

from . import deadline_http

MAX_REPLY_CHARS = 100_000
CUT_NOTE = "\n\n*[The reply was cut here: it was longer than %d characters.]*" % MAX_REPLY_CHARS
# One line of the server's stream holds one token and its bookkeeping; anything longer is not one.
_MAX_LINE = 1 << 20


class ModelUnavailable(Exception):
    """The server could not be reached, refused the request, or answered nothing usable."""


class ModelCall:
    """`tokens()` yields the reply piece by piece; `stop()` (from any thread) ends it at once."""

    def __init__(self, base, path, body, deadline_s):
        self._deadline = time.monotonic() + deadline_s
        self._stopped = threading.Event()
        self._lock = threading.Lock()
        self._conn = None
        self._sock = None
        self._answer = None
        self.cut = False
        import http.client  # with TLS: ~5 MB the idle backend does without

        address = urllib.parse.urlsplit(base)
        if address.scheme not in ("http", "https") or not address.hostname:
            raise ModelUnavailable("model server address is not http(s)")
        kind = http.client.HTTPSConnection if address.scheme == "https" else http.client.HTTPConnection
        # The wait per read alone lets a server that drips its answer go on for ever: at the
        # deadline the connection is shut, whatever is waiting on it.
        self._cutoff = deadline_http.Deadline(deadline_s, "The model server")
        conn = deadline_http.watched(kind, self._cutoff)(address.hostname, address.port, timeout=self._remaining())
        with self._lock:
            self._conn = conn
        if self._stopped.is_set():
            self.close()
            raise ModelUnavailable("stopped")
        try:
            conn.request("POST", path, body=json.dumps(dict(body, stream=True)).encode("utf-8"),
                         headers={"Content-Type": "application/json"})
            # Kept here: the connection lets go of its socket once the answer owns it.
            with self._lock:
                self._sock = conn.sock
            if self._stopped.is_set():
                raise OSError("stopped")
            answer = conn.getresponse()
            with self._lock:
                self._answer = answer
        except (OSError, http.client.HTTPException) as e:
            self.close()
            raise ModelUnavailable(str(e)) from None
        if self._answer.status != 200:
            self.close()
            raise ModelUnavailable("model server answered %d" % self._answer.status)

    def _remaining(self):
        return max(0.05, self._deadline - time.monotonic())

    def stop(self):
        self._stopped.set()
        self.close()

    def close(self):
        self._cutoff.cancel()
        with self._lock:
            conn, sock, answer = self._conn, self._sock, self._answer
            self._conn = self._sock = None
        if conn is None:
            return
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)  # wakes a read blocked in another thread
            except OSError:
                pass
        if answer is not None:
            answer.close()
        conn.close()

    def tokens(self):
        """The reply's pieces, at most MAX_REPLY_CHARS of them in all (then the cut note); ends
        at the deadline, a stop, the server's "done" or the end of its answer."""
        import http.client

        total = 0
        try:
            while not self._stopped.is_set():
                with self._lock:
                    sock = self._sock
                if sock is None or time.monotonic() >= self._deadline:
                    return
                sock.settimeout(self._remaining())
                try:
                    line = self._answer.readline(_MAX_LINE)
                except (OSError, ValueError, AttributeError, http.client.HTTPException):
                    return  # time-out, stop or broken stream: what came so far is the reply
                if not line:
                    return
                if not line.endswith(b"\n") and len(line) >= _MAX_LINE:
                    return
                try:
                    part = json.loads(line.decode("utf-8"))
                except (UnicodeDecodeError, ValueError):
                    continue
                if not isinstance(part, dict):
                    continue
                piece = part.get("response")  # the generate endpoint's piece; the chat endpoint's:
                if piece is None and isinstance(part.get("message"), dict):
                    piece = part["message"].get("content")
                if isinstance(piece, str) and piece:
                    if total + len(piece) > MAX_REPLY_CHARS:
                        self.cut = True
                        yield piece[:MAX_REPLY_CHARS - total]
                        yield CUT_NOTE
                        return
                    total += len(piece)
                    yield piece
                if part.get("done"):
                    return
        finally:
            self.close()


def whole_reply(call):
    """All of a call's reply as one text (cut and noted when too long)."""
    return "".join(call.tokens())
