"""The development text-to-speech server that the app starts in development mode.

    python -m audio.tts_server start    serve in the foreground until stopped
    python -m audio.tts_server stop     stop the server that the pid file names

The app runs it from the project folder with backend/ on PYTHONPATH. It listens on 127.0.0.1
(port WISPS_TTS_PORT, default: any free port) and records {"pid", "port"} in tts_server.pid in
the data folder. The stand-in has no speech engine: it answers GET /health only.
"""
import http.server
import json
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from wisps_backend import datadir  # noqa: E402

PID_FILE = "tts_server.pid"
MODULE = "audio.tts_server"


def pid_path():
    return os.path.join(datadir.data_dir(), PID_FILE)


def read_record():
    try:
        with open(pid_path(), encoding="utf-8") as f:
            record = json.load(f)
        return record if isinstance(record, dict) and isinstance(record.get("pid"), int) else None
    except (OSError, ValueError):
        return None


def is_our_server(pid):
    """Whether `pid` is a running server of ours; a recycled pid belongs to someone else."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return MODULE.encode() in f.read()
    except OSError:
        return False


def write_record(record):
    path = pid_path()
    tmp = "%s.%d.tmp" % (path, os.getpid())
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(record, f)
    os.replace(tmp, path)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802  (the library's name)
        if self.path != "/health":
            self.send_error(404)
            return
        body = json.dumps({"status": "ok", "engine": "stand-in"}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def start():
    record = read_record()
    if record and record["pid"] != os.getpid() and is_our_server(record["pid"]):
        print("TTS server already running (pid %d)" % record["pid"])
        return 0
    port = int(os.environ.get("WISPS_TTS_PORT", "0"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    write_record({"pid": os.getpid(), "port": server.server_address[1]})
    try:
        server.serve_forever()
    finally:
        server.server_close()
        record = read_record()
        if record and record["pid"] == os.getpid():
            os.unlink(pid_path())
    return 0


def stop(wait_seconds=5.0):
    record = read_record()
    if record is None:
        print("TTS server not running")
        return 0
    pid = record["pid"]
    if is_our_server(pid):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + wait_seconds
        while is_our_server(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
    if read_record() == record:  # stale, or the server could not remove it
        os.unlink(pid_path())
    return 0


def main(argv):
    if argv == ["start"]:
        return start()
    if argv == ["stop"]:
        return stop()
    sys.stderr.write("usage: python -m audio.tts_server start|stop\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
