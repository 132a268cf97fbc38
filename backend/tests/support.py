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
        self.env = dict(os.environ, WISPS_DATA_DIR=self.data_dir)
        self._saved = os.environ.get("WISPS_DATA_DIR")
        os.environ["WISPS_DATA_DIR"] = self.data_dir

    def tearDown(self):
        if self._saved is None:
            os.environ.pop("WISPS_DATA_DIR", None)
        else:
            os.environ["WISPS_DATA_DIR"] = self._saved
        self._tmp.cleanup()

    def one_shot(self, *argv, secrets=None, stdin=None):
        if stdin is None:
            stdin = json.dumps(secrets or {}) + "\n"
        return subprocess.run([sys.executable, BRIDGE, *argv], input=stdin.encode(), capture_output=True,
                              env=self.env, cwd=REPO, timeout=60)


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
