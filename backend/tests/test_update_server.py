"""The local update server: its failure paths, the mode file, and the development folder's
signed manifest."""
import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

import update_server


def get(url):
    with urllib.request.urlopen(url, timeout=10) as r:
        return r.status, r.headers, r.read()


class UpdateServerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.dir.name, "root")
        os.makedirs(self.root)
        with open(os.path.join(self.dir.name, "secret"), "w") as f:
            f.write("not served")
        with open(os.path.join(self.root, "a.bin"), "wb") as f:
            f.write(b"x" * 300000)

    def tearDown(self):
        self.dir.cleanup()

    def test_a_term_signal_taken_by_the_servers_thread_ends_it(self):
        # A process-wide signal may land on any thread; the app's death signal must end the
        # server whichever thread takes it.
        import ctypes
        import signal

        proc = subprocess.Popen([sys.executable, "-m", "update_server", "--root", self.root],
                                cwd=os.path.dirname(os.path.dirname(update_server.__file__)),
                                stdout=subprocess.PIPE, text=True)
        try:
            self.assertTrue(proc.stdout.readline().startswith("READY "))
            tids = sorted(int(t) for t in os.listdir("/proc/%d/task" % proc.pid) if int(t) != proc.pid)
            self.assertTrue(tids, "the server runs on a thread of its own")
            libc = ctypes.CDLL(None, use_errno=True)
            SYS_tgkill = 234  # x86_64
            self.assertEqual(libc.syscall(SYS_tgkill, proc.pid, tids[0], signal.SIGTERM), 0)
            self.assertEqual(proc.wait(timeout=30), 0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    def test_failure_paths(self):
        server = update_server.serve(self.root)
        try:
            status, headers, body = get(server.url + "/chunked/a.bin")
            self.assertEqual((status, len(body), headers.get("Content-Length")), (200, 300000, None))
            with self.assertRaises(urllib.error.HTTPError) as e:
                get(server.url + "/404/latest.json")
            self.assertEqual(e.exception.code, 404)
            with self.assertRaises(ValueError):
                json.loads(get(server.url + "/notjson/latest.json")[2])
            with self.assertRaises(Exception):
                get(server.url + "/cut/a.bin")
            with self.assertRaises(urllib.error.HTTPError):
                get(server.url + "/../secret")
        finally:
            server.shutdown()

    def test_mode_file_picks_the_manifest(self):
        mode = os.path.join(self.root, "mode")
        for name in ("good", "bad"):
            with open(os.path.join(self.root, "latest-%s.json" % name), "w") as f:
                json.dump({"which": name}, f)
        server = update_server.serve(self.root, mode_file=mode)
        try:
            for name in ("good", "bad"):
                with open(mode, "w") as f:
                    f.write(name)
                self.assertEqual(json.loads(get(server.url + "/latest.json")[2]), {"which": name})
        finally:
            server.shutdown()

    def test_dev_folder_publishes_signed_releases(self):
        key = update_server.SigningKey()
        with open(os.path.join(self.root, "dev-key.json"), "w") as f:
            json.dump({"seed": key.private.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw, serialization.NoEncryption()).hex(), "key_id": key.key_id.hex()}, f)
        os.makedirs(os.path.join(self.root, "releases"))
        data = update_server.make_archive([("wisps-backend/VERSION", "file", b"2.0.0\n")])
        for name in ("wisps-bundle-1.9.0.tar.gz", "wisps-bundle-2.0.0.tar.gz"):
            with open(os.path.join(self.root, "releases", name), "wb") as f:
                f.write(data)
        server = update_server.serve(None, dev_folder=self.root)
        try:
            manifest = json.loads(get(server.url + "/latest.json")[2])
            entry = manifest["heavy_update"]["linux-x86_64"]
            self.assertEqual(manifest["heavy_update"]["version"], "2.0.0")
            self.assertEqual(entry["sha256"], hashlib.sha256(data).hexdigest())
            self.assertEqual(get(entry["url"])[2], data)
            text = base64.b64decode(entry["signature"]).decode()
            lines = text.splitlines()
            raw = base64.b64decode(lines[1])
            self.assertEqual((raw[:2], raw[2:10]), (b"ED", key.key_id))
            Ed25519PublicKey.from_public_bytes(key.public_raw()).verify(
                raw[10:], hashlib.blake2b(data, digest_size=64).digest())
            # Bound to what it is, and good for the real minisign tool too.
            fields = lines[2][len("trusted comment: "):].split("\t")
            self.assertIn("kind:heavy", fields)
            self.assertIn("version:2.0.0", fields)
            self.assertIn("platform:linux-x86_64", fields)
            self.assertEqual(self.minisign_verify(key, data, text), fields)
        finally:
            server.shutdown()

    def minisign_verify(self, key, data, signature):
        """The trusted comment's fields as `minisign -V` reports them."""
        with open(os.path.join(self.dir.name, "k.pub"), "w") as f:
            f.write(key.public_key_file())
        with open(os.path.join(self.dir.name, "d"), "wb") as f:
            f.write(data)
        with open(os.path.join(self.dir.name, "d.minisig"), "w") as f:
            f.write(signature)
        out = subprocess.run(["minisign", "-V", "-p", os.path.join(self.dir.name, "k.pub"), "-m",
                              os.path.join(self.dir.name, "d"), "-Q"], capture_output=True, text=True, check=True)
        return out.stdout.rstrip("\n").split("\t")


if __name__ == "__main__":
    unittest.main()
