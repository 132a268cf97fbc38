"""Persistent mode: one JSON request per line on standard input, one JSON line per reply or
streamed message on standard output.

    in:  {"args": [...], "command": "op", "id": "req_1", "secrets": {...}}
    out: {"ready": true}                        once, when requests can be served
         {"id": "req_1", "result": <value>}     or {"id": "req_1", "error": "text"}
         {"id": "req_1", "stream": "name", "data": <value>}
Requests run on a few threads, so a slow one does not hold up the rest. The request
{"id": "shutdown", "command": "shutdown"}, or the end of standard input, ends the process.
"""
import concurrent.futures
import json
import os
import sys
import threading
import traceback

from . import registry
from .state import State
from .errors import BackendError, internal_error_text

WORKERS = 8


class Server:
    def __init__(self, out, log, data_dir):
        self._out = out  # the protocol's own handle; sys.stdout is sent to the log meanwhile
        self._log = log
        self._data_dir = data_dir
        self._lock = threading.Lock()
        self._state = State()  # handed to every request, for as long as the server runs

    def send(self, message):
        line = json.dumps(message, ensure_ascii=False, separators=(",", ":")) + "\n"
        with self._lock:
            self._out.write(line.encode("utf-8"))
            self._out.flush()

    def note(self, text):
        self._log.write("[stand-in] %s\n" % text)
        self._log.flush()

    def handle(self, request):
        rid = request["id"]
        name = request.get("command")
        args, secrets = request.get("args", []), request.get("secrets", {})
        if not isinstance(name, str) or not _texts(args) or not _text_map(secrets):
            self.send({"id": rid, "error": "Malformed request"})
            return
        ctx = registry.Context(name, args, secrets, self._data_dir,
                               lambda stream, data: self.send({"id": rid, "stream": stream, "data": data}),
                               self._state)
        try:
            self.send({"id": rid, "result": registry.run(ctx)})
        except BackendError as e:
            self.send({"id": rid, "error": e.message})
        except Exception as e:  # noqa: BLE001  (any failure becomes an error reply)
            traceback.print_exc(file=self._log)
            self.send({"id": rid, "error": internal_error_text(name, e)})

    def serve(self, lines):
        self.send({"ready": True})
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS)
        for raw in lines:
            request = self._parse(raw)
            if request is None:
                continue
            if request.get("command") == "shutdown":
                break
            pool.submit(self.handle, request)
        pool.shutdown(wait=False, cancel_futures=True)

    def _parse(self, raw):
        try:
            request = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            self.note("ignoring a line that is not JSON")
            return None
        if not isinstance(request, dict) or not isinstance(request.get("id"), str):
            self.note("ignoring a request without an id")
            return None
        return request


def _texts(value):
    return isinstance(value, list) and all(isinstance(v, str) for v in value)


def _text_map(value):
    return isinstance(value, dict) and all(isinstance(v, str) for v in value.values())


def serve(data_dir):
    out = sys.stdout.buffer
    sys.stdout = sys.stderr  # a stray print must never corrupt the protocol
    Server(out, sys.stderr, data_dir).serve(sys.stdin.buffer)
    # Nobody waits for the answers of requests still running: leave without joining them.
    sys.stderr.flush()
    os._exit(0)
