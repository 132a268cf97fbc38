"""The development text-to-speech server starts and stops the way the app runs it:
`python -m audio.tts_server start|stop` in the repository root with backend/ on PYTHONPATH."""
import json
import os
import subprocess
import sys
import time
import urllib.request

from .support import REPO, DataDirTest


class TtsServer(DataDirTest):
    def run_module(self, action, **kwargs):
        env = dict(self.env, PYTHONPATH=os.path.join(REPO, "backend"))
        return subprocess.Popen([sys.executable, "-m", "audio.tts_server", action], cwd=REPO, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)

    def wait_for_record(self, path):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    return json.load(f)
            time.sleep(0.05)
        self.fail("the server never recorded its pid")

    def test_start_records_its_pid_and_stop_ends_it(self):
        server = self.run_module("start")
        self.addCleanup(lambda: server.poll() is None and server.kill())
        pid_file = os.path.join(self.data_dir, "tts_server.pid")
        record = self.wait_for_record(pid_file)
        self.assertEqual(record["pid"], server.pid)
        with urllib.request.urlopen("http://127.0.0.1:%d/health" % record["port"], timeout=10) as reply:
            self.assertEqual(json.load(reply)["status"], "ok")

        second = self.run_module("start")  # a second start leaves the running one alone
        self.assertEqual(second.wait(timeout=20), 0)

        self.assertEqual(self.run_module("stop").wait(timeout=20), 0)
        self.assertEqual(server.wait(timeout=20), 0)
        self.assertFalse(os.path.exists(pid_file))
        self.assertEqual(self.run_module("stop").wait(timeout=20), 0)  # nothing to stop

    def test_a_stale_pid_file_is_not_trusted(self):
        pid_file = os.path.join(self.data_dir, "tts_server.pid")
        with open(pid_file, "w", encoding="utf-8") as f:
            json.dump({"pid": os.getpid(), "port": 1}, f)  # a live process that is not the server
        self.assertEqual(self.run_module("stop").wait(timeout=20), 0)
        self.assertFalse(os.path.exists(pid_file))
