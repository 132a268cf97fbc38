"""HTTP calls to outside servers that end at an overall deadline.

A wait per read does not bound a call: a server that sends a byte now and then never trips it.
Here a timer shuts the call's connection when its time is up, which ends whatever read or write is
still waiting on it, and the call fails saying how long it had."""
import socket
import threading

from .errors import BackendError


class Deadline:
    """Shuts the connections added to it once `seconds` have passed; `passed` tells why a read
    ended. `who` names the server in the error ("The model server")."""

    def __init__(self, seconds, who):
        self.seconds, self.who = seconds, who
        self.passed = False
        self._socks = []
        self._lock = threading.Lock()
        self._timer = threading.Timer(seconds, self._cut)
        self._timer.daemon = True
        self._timer.start()

    def add(self, sock):
        with self._lock:
            self._socks.append(sock)
            late = self.passed
        if late:
            self._cut()

    def _cut(self):
        with self._lock:
            self.passed = True
            socks = list(self._socks)
        for sock in socks:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cancel(self):
        self._timer.cancel()

    def error(self):
        return BackendError("%s did not finish answering within %g s" % (self.who, self.seconds))


def watched(kind, deadline):
    """The http.client connection class `kind`, its connections added to `deadline` once made."""
    class Connection(kind):
        def connect(self):
            super().connect()
            deadline.add(self.sock)
    return Connection


def opener(deadline):
    """A urllib opener whose connections the deadline can shut."""
    import http.client
    import urllib.error
    import urllib.request

    plain, tls = watched(http.client.HTTPConnection, deadline), watched(http.client.HTTPSConnection, deadline)

    class Plain(urllib.request.HTTPHandler):
        def http_open(self, req):
            return self.do_open(plain, req)

    class Secure(urllib.request.HTTPSHandler):
        def https_open(self, req):
            return self.do_open(tls, req, context=self._context)

    class NoFtp(urllib.request.FTPHandler):  # a redirect there would escape the deadline
        def ftp_open(self, req):
            raise urllib.error.URLError("only http(s) addresses are followed")

    return urllib.request.build_opener(Plain, Secure, NoFtp)


class Answer:
    """An open answer and the deadline of its call: closing it ends the deadline too."""

    def __init__(self, response, deadline):
        self.response, self.deadline, self.headers = response, deadline, response.headers

    def read(self, n=-1):
        import http.client

        try:
            data = self.response.read(n)
        except (OSError, ValueError, http.client.HTTPException):
            if self.deadline.passed:
                raise self.deadline.error() from None
            raise
        if self.deadline.passed:  # a shut connection reads as an early end
            raise self.deadline.error()
        return data

    def close(self):
        self.deadline.cancel()
        self.response.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read(url, limit, seconds, read_timeout, who):
    """At most `limit` bytes of what `url` answers (more only to tell it was too much: up to
    limit + 1), all within `seconds`. BackendError once the deadline passes; otherwise the
    errors of urllib (URLError, HTTPError) and of the connection (OSError, HTTPException)."""
    deadline = Deadline(seconds, who)
    try:
        with Answer(opener(deadline).open(url, timeout=read_timeout), deadline) as answer:
            return answer.read(limit + 1)
    except BackendError:
        raise
    except Exception:
        if deadline.passed:
            raise deadline.error() from None
        raise
    finally:
        deadline.cancel()
