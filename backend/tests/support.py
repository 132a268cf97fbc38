"""Runs the stand-in the way the app does: gui_bridge.py from the repository root, with a
temporary data folder."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BRIDGE = os.path.join(REPO, "gui_bridge.py")


class DataDirTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.data_dir = self._tmp.name
        self._runtime = tempfile.TemporaryDirectory()
        # The app's private temporary folder lies in the runtime folder: avatars come from there.
        values = {"WISPS_DATA_DIR": self.data_dir, "XDG_RUNTIME_DIR": self._runtime.name}
        # Services a sign-in or a mint reaches in the background: nothing listens there, and no test
        # reaches outside the machine. Tests of these services point them at stand-ins of their own.
        values.update(dict.fromkeys(("WISPS_HUB", "WISPS_PINATA_API", "WISPS_IPFS_GATEWAY"), "http://127.0.0.1:9"))
        # The hub link's thread stays off; its tests run its rounds themselves.
        values["WISPS_HUB_LINK_SECONDS"] = "0"
        self.env = dict(os.environ, **values)
        self._saved = {name: os.environ.get(name) for name in values}
        os.environ.update(values)

    def tearDown(self):
        for name, value in self._saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        self._tmp.cleanup()
        self._runtime.cleanup()

    def private_folder(self):
        """The app's private temporary folder, as the app makes it."""
        path = os.path.join(self._runtime.name, "wisps")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def one_shot(self, *argv, secrets=None, stdin=None):
        if stdin is None:
            stdin = json.dumps(secrets or {}) + "\n"
        return subprocess.run([sys.executable, BRIDGE, *argv], input=stdin.encode(), capture_output=True,
                              env=self.env, cwd=REPO, timeout=60)


def drip(handler):
    """Sends the client of an HTTP `handler` a space at a time, each well within any wait for
    one read, for as long as the client listens."""
    try:
        while True:
            handler.wfile.write(b" ")
            handler.wfile.flush()
            handler.connection.settimeout(0.05)  # the pause, cut short when the client goes
            try:
                handler.connection.recv(1)
            except TimeoutError:
                pass
    except OSError:
        pass


def serve_dripping(test):
    """A server that answers every GET and POST with a 200 whose body drips for ever; its address.
    It stops when `test` ends."""
    import http.server
    import threading

    class Drips(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self):
            self.send_response(200)
            self.end_headers()
            drip(self)

        do_GET = do_POST = answer

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Drips)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return "http://127.0.0.1:%d" % server.server_address[1]


class Server:
    """A persistent stand-in: send requests, read lines."""

    def __init__(self, env):
        self.proc = subprocess.Popen([sys.executable, BRIDGE, "server"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=REPO)

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def request(self, rid, command, args=(), secrets=None):
        self.send_raw((json.dumps({"args": list(args), "command": command, "id": rid,
                                   "secrets": secrets or {}}) + "\n").encode())

    def line(self):
        raw = self.proc.stdout.readline()
        if not raw:
            raise AssertionError("the stand-in closed its output")
        return json.loads(raw)

    def until_answer(self, rid):
        """Lines up to and including the answer for `rid`."""
        lines = []
        while True:
            line = self.line()
            lines.append(line)
            if line.get("id") == rid and "stream" not in line:
                return lines

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            stream.close()


class HourlyClock:
    def __init__(self):
        self.t = 1_700_000_000.0

    def __call__(self):
        self.t += 3600
        return self.t


class BackendTest(DataDirTest):
    """Runs operations in this process, the way either mode does, against a temporary data
    folder; fixtures for an account and its wisps."""

    PASSWORD = "correct horse"

    def setUp(self):
        super().setUp()
        from unittest import mock
        import ops  # noqa: F401  (registers the operations)
        from wisps_backend import backup_file, passwords, sealing, sign_in_delay, storage
        from wisps_backend.state import State
        self.addCleanup(storage.close, self.data_dir)
        self.state = State()  # what a server keeps between requests; each test starts signed out
        # Tests that try many wrong passwords are not about the delay: an hour passes between
        # any two readings of this clock. The delay's own tests set a clock of their own.
        self.clock = HourlyClock()
        patcher = mock.patch.object(sign_in_delay, "now", self.clock)
        patcher.start()
        self.addCleanup(patcher.stop)
        # Key stretching only makes guessing slow, and these tests derive keys hundreds of times
        # (seconds each on a busy machine). In this process, and only here, it costs little: a
        # stored hash names its own cost, and what this process seals it also opens.
        for module in (passwords, sealing, backup_file):
            cheap = mock.patch.dict(module._SCRYPT, n=2 ** 8)
            cheap.start()
            self.addCleanup(cheap.stop)

    def tearDown(self):
        self.state.hub_listings.wait_idle()  # listings on the hub run on after the operation that queued them
        super().tearDown()

    def call(self, name, *args, secrets=None, data_dir=None):
        from wisps_backend import registry
        events = []
        ctx = registry.Context(name, args, secrets or {}, data_dir or self.data_dir,
                               lambda stream, data: events.append((stream, data)), self.state)
        self.events = events  # what the last call streamed, in order
        return registry.run(ctx)

    def refuses(self, message, name, *args, secrets=None):
        """The operation fails with exactly `message`."""
        from wisps_backend.errors import BackendError
        with self.assertRaises(BackendError) as caught:
            self.call(name, *args, secrets=secrets)
        self.assertEqual(caught.exception.message, message)

    def secrets(self, password=None):
        return {"password": self.PASSWORD if password is None else password}

    def make_account(self, user_id="alice", data_dir=None):
        answer = self.call("create-user-account", user_id, secrets=self.secrets(), data_dir=data_dir)
        self.assertTrue(answer["success"], answer)
        return user_id

    def creation_args(self, user_id="alice", **settings):
        values = {"name": "Ada", "genesis-prompt": "You are Ada, a careful helper.", "ai-provider": "openai",
                  "ai-model": "gpt-4o", "voice-model": "kokoro:af_heart", "owner-pubkey": "",
                  "encrypt-genesis": "false", "favorite-color": "#00ff88"}
        tail = settings.pop("tail", [])
        values.update({key.replace("_", "-"): value for key, value in settings.items()})
        args = [user_id]
        for flag in ("name", "genesis-prompt", "ai-provider", "ai-model", "voice-model", "owner-pubkey",
                     "user-address", "encrypt-genesis", "favorite-color"):
            if flag in values:
                args += ["--" + flag, values[flag]]
        return args + list(tail)

    def make_wisp(self, user_id="alice", data_dir=None, **settings):
        return self.call("create-wisp", *self.creation_args(user_id, **settings), secrets=self.secrets(),
                         data_dir=data_dir)

    def db(self):
        from wisps_backend import storage
        return storage.connection(self.data_dir)

    def add_session_messages(self, wisp_id, *exchanges):
        from wisps_backend import chain
        return [chain.append_session_message(self.db(), wisp_id, user, reply) for user, reply in exchanges]
