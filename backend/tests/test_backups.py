"""Backups: an account or a wisp to a file and back (elsewhere too), through the local IPFS
stand-in, and what a wrong password, a damaged, truncated or newer backup, or a crafted one does."""
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import tracemalloc
import urllib.request
from unittest import mock

from .support import BackendTest, serve_dripping
from wisps_backend import backup_file, cid, storage

BACKEND = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0ZXN0In0.c2lnbmF0dXJl"


def start_ipfs_node(test, max_upload=None):
    store = tempfile.TemporaryDirectory()
    test.addCleanup(store.cleanup)
    argv = [sys.executable, "-m", "ipfs_node", "--store", store.name, "--until-stdin-closes"]
    if max_upload is not None:
        argv += ["--max-upload", str(max_upload)]
    node = subprocess.Popen(argv, cwd=BACKEND, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def stop():
        node.stdin.close()
        node.wait(30)
        node.stdout.close()
    test.addCleanup(stop)
    ready = node.stdout.readline().split()
    test.assertEqual(ready[0], "READY")
    return ready[1]


class Fixture(BackendTest):
    """An account with one wisp that has a conversation, and helpers to back it up and restore it."""

    def setUp(self):
        super().setUp()
        self.out = tempfile.TemporaryDirectory()
        self.addCleanup(self.out.cleanup)
        self.make_account()
        self.wisp = self.make_wisp(name="Ada")["wisp_id"]
        self.add_session_messages(self.wisp, ("remember the lighthouse", "I will"))

    def other_dir(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.addCleanup(storage.close, folder.name)
        return folder.name

    def path(self, name="alice-backup.wisp-backup"):
        return os.path.join(self.out.name, name)

    def backup(self, path=None, export_password=None, wallet_sig=None):
        secrets = dict(self.secrets(), master_password=self.PASSWORD,
                       export_password=export_password or self.PASSWORD)
        if wallet_sig is not None:
            secrets["wallet_sig"] = wallet_sig
        return self.call("export-account-backup", "alice", path or self.path(), secrets=secrets)

    def restore(self, user="_restore", path=None, import_password=None, new_password="new password!",
                wallet_sig=None, data_dir=None):
        secrets = {"password": new_password, "master_password": new_password,
                   "import_password": import_password or self.PASSWORD}
        if wallet_sig is not None:
            secrets["wallet_sig"] = wallet_sig
        return self.call("import-account-backup", user, path or self.path(), secrets=secrets, data_dir=data_dir)

    def conversation(self, data_dir, password):
        db = storage.connection(data_dir)
        return [json.loads(r["content"]) for r in db.execute(
            "SELECT content FROM session_blocks WHERE wisp_id = ? ORDER BY block_number DESC", (self.wisp,))]

class BackupTest(Fixture):
    def test_an_account_restores_into_a_fresh_data_folder_with_its_wisp_and_conversation(self):
        answer = self.backup()
        self.assertEqual((answer["success"], answer["wisp_count"]), (True, 1))
        with open(self.path(), "rb") as f:
            self.assertNotIn(b"lighthouse", f.read())
        elsewhere = self.other_dir()
        restored = self.restore(data_dir=elsewhere)
        self.assertEqual(restored, {"success": True, "imported_count": 1, "skipped_count": 0, "user_id": "alice",
                                    "error": None, "held_elsewhere": []})
        wisps = self.call("list-wisps", "alice", secrets=self.secrets("new password!"), data_dir=elsewhere)
        self.assertEqual([w["name"] for w in wisps], ["Ada"])
        self.assertIn("lighthouse", json.dumps(self.conversation(elsewhere, "new password!")))
        genesis = self.call("get-wisp-blocks", "alice", self.wisp, "100", "0",
                            secrets=self.secrets("new password!"), data_dir=elsewhere)
        self.assertTrue(genesis)
        # Restoring again skips what is already there.
        again = self.restore(data_dir=elsewhere)
        self.assertEqual((again["imported_count"], again["skipped_count"]), (0, 1))

    def test_a_signed_in_account_gets_its_deleted_wisp_back(self):
        self.backup()
        self.call("delete-wisp", "alice", self.wisp, secrets=self.secrets())
        answer = self.restore(user="alice", new_password=self.PASSWORD)
        self.assertEqual((answer["imported_count"], answer["skipped_count"]), (1, 0))
        self.assertEqual([w["wisp_id"] for w in self.call("list-wisps", "alice", secrets=self.secrets())], [self.wisp])

    def test_the_wallet_signature_takes_part_in_the_key(self):
        self.backup(wallet_sig="SIG-1")
        elsewhere = self.other_dir()
        cases = [(None, backup_file.NEEDS_WALLET), ("SIG-2", backup_file.WRONG_PASSWORD_OR_WALLET)]
        for sig, message in cases:
            with self.subTest(sig=sig):
                with self.assertRaises(Exception) as caught:
                    self.restore(wallet_sig=sig, data_dir=elsewhere)
                self.assertEqual(caught.exception.message, message)
        self.assertTrue(self.restore(wallet_sig="SIG-1", data_dir=elsewhere)["success"])

    def test_bad_backups_change_nothing(self):
        self.backup()
        with open(self.path(), "rb") as f:
            good = f.read()
        header, raw, body = backup_file.header_of(good)
        newer = backup_file.MAGIC + json.dumps(dict(header, format=99)).encode() + b"\n" + body
        flipped = good[:-5] + bytes([good[-5] ^ 1]) + good[-4:]
        cases = [
            ("wrong password", good, {"import_password": "nope"}, backup_file.WRONG_PASSWORD),
            ("truncated", good[:len(good) // 2], {}, backup_file.DAMAGED),
            ("corrupt", flipped, {}, backup_file.DAMAGED),
            ("newer", newer, {}, "newer version"),
            ("not a backup", b"hello", {}, backup_file.NOT_A_BACKUP),
        ]
        elsewhere = self.other_dir()
        for label, data, extra, message in cases:
            with self.subTest(label):
                path = self.path(label + ".wisp-backup")
                with open(path, "wb") as f:
                    f.write(data)
                with self.assertRaises(Exception) as caught:
                    self.restore(path=path, data_dir=elsewhere, **extra)
                self.assertIn(message, caught.exception.message)
        db = storage.connection(elsewhere)
        self.assertEqual(db.execute("SELECT COUNT(*) FROM users").fetchone()[0], 0)

    def test_paths_must_be_absolute_and_outside_the_data_folder(self):
        for path in ("relative.wisp-backup", os.path.join(self.data_dir, "x.wisp-backup"),
                     os.path.join(self.data_dir, "users", "..", "y.wisp-backup")):
            with self.subTest(path=path):
                with self.assertRaises(Exception):
                    self.backup(path=path)
                self.assertFalse(os.path.exists(os.path.join(self.data_dir, os.path.basename(path))))

    def crafted(self, mutate):
        """A backup sealed with the right password whose payload was changed by `mutate`."""
        self.backup()
        with open(self.path(), "rb") as f:
            payload = backup_file.open_backup(f.read(), "account", self.PASSWORD)
        mutate(payload)
        path = self.path("crafted.wisp-backup")
        with open(path, "wb") as f:
            f.write(backup_file.seal(payload, "account", self.PASSWORD))
        return path

    def test_crafted_payloads_are_refused_whole(self):
        def traversal(p):
            p["wisps"][0]["files"]["../../escape.txt"] = "aGk="

        def bad_column(p):
            p["wisps"][0]["tables"]["sessions"][0]["next_number"] = {"sql": "x"}

        def changed_block(p):
            p["wisps"][0]["blocks"][0]["content"] = {"genesis_prompt": "something else"}

        def bad_wisp_id(p):
            p["wisps"][0]["wisp"]["wisp_id"] = "../x"

        elsewhere = self.other_dir()
        for mutate in (traversal, bad_column, changed_block, bad_wisp_id):
            with self.subTest(mutate.__name__):
                path = self.crafted(mutate)
                with self.assertRaises(Exception):
                    self.restore(path=path, data_dir=elsewhere)
                db = storage.connection(elsewhere)
                self.assertEqual(db.execute("SELECT COUNT(*) FROM wisps").fetchone()[0], 0)
        self.assertFalse(os.path.exists(os.path.join(elsewhere, "users", "alice", "escape.txt")))

    def test_unknown_columns_are_dropped_not_written(self):
        path = self.crafted(lambda p: p["wisps"][0]["tables"]["sessions"][0].update({"x; DROP TABLE wisps": 1}))
        self.assertTrue(self.restore(path=path, data_dir=self.other_dir())["success"])

    def test_decompressed_size_is_capped(self):
        self.add_session_messages(self.wisp, ("a long one", "x" * 3000))  # compresses to little
        self.backup()
        os.environ["WISPS_BACKUP_MAX_BYTES"] = "2000"
        self.addCleanup(os.environ.pop, "WISPS_BACKUP_MAX_BYTES")
        with self.assertRaises(Exception) as caught:
            self.restore(data_dir=self.other_dir())
        self.assertIn("larger than", caught.exception.message)

    def test_an_oversized_file_is_refused_before_it_is_read(self):
        os.environ["WISPS_BACKUP_MAX_BYTES"] = str(8 << 20)
        self.addCleanup(os.environ.pop, "WISPS_BACKUP_MAX_BYTES")
        path = self.path("huge.wisp-backup")
        with open(path, "wb") as f:
            f.truncate(64 << 20)  # sparse: no disk, and no memory unless someone reads it
        tracemalloc.start()
        self.addCleanup(tracemalloc.stop)
        with self.assertRaises(Exception) as caught:
            self.restore(path=path, data_dir=self.other_dir())
        self.assertIn("larger than", caught.exception.message)
        self.assertLess(tracemalloc.get_traced_memory()[1], 1 << 20)

    def test_a_wisp_another_account_here_holds_is_named_not_passed_off_as_already_there(self):
        self.backup()
        self.make_account("bob")
        cases = [  # restoring account, its password: skipped, held elsewhere
            ("alice", self.PASSWORD, 1, []),
            ("bob", self.PASSWORD, 1, [{"wisp_name": "Ada", "user_id": "alice"}]),
        ]
        for user, password, skipped, elsewhere in cases:
            with self.subTest(user=user):
                answer = self.restore(user=user, new_password=password)
                self.assertEqual((answer["imported_count"], answer["skipped_count"], answer["held_elsewhere"]),
                                 (0, skipped, elsewhere))
        self.assertEqual(self.call("list-wisps", "bob", secrets=self.secrets()), [])
        self.assertEqual([w["name"] for w in self.call("list-wisps", "alice", secrets=self.secrets())], ["Ada"])
        # A single wisp's file says the same as its error.
        self.call("authenticate", "alice", secrets=self.secrets())
        self.call("export-wisp", self.wisp, self.path("ada.wisp"),
                  secrets={"export_password": "wisp pass", "master_password": self.PASSWORD})
        self.call("authenticate", "bob", secrets=self.secrets())
        refused = self.call("import-wisp", self.path("ada.wisp"),
                            secrets={"import_password": "wisp pass", "master_password": self.PASSWORD})
        self.assertFalse(refused["success"])
        self.assertIn("Ada belongs to the account alice on this computer", refused["error"])

    def test_an_existing_account_needs_its_own_password(self):
        self.backup()
        with self.assertRaises(Exception) as caught:
            self.restore(new_password="not alice's")
        self.assertIn("already exists", caught.exception.message)

    def test_a_single_wisp_round_trips(self):
        self.call("authenticate", "alice", secrets=self.secrets())
        secrets = {"export_password": "wisp pass", "master_password": self.PASSWORD}
        answer = self.call("export-wisp", self.wisp, self.path("ada.wisp"), secrets=secrets)
        self.assertEqual((answer["success"], answer["wisp_name"]), (True, "Ada"))
        self.call("delete-wisp", "alice", self.wisp, secrets=self.secrets())
        back = self.call("import-wisp", self.path("ada.wisp"),
                         secrets={"import_password": "wisp pass", "master_password": self.PASSWORD})
        self.assertEqual((back["success"], back["wisp_id"]), (True, self.wisp))
        self.assertFalse(self.call("import-wisp", self.path("ada.wisp"), secrets={
            "import_password": "wisp pass", "master_password": self.PASSWORD})["success"])


class IpfsBackupTest(Fixture):
    def setUp(self):
        super().setUp()
        base = start_ipfs_node(self)
        for name in ("WISPS_PINATA_API", "WISPS_IPFS_GATEWAY"):
            old = os.environ.get(name)
            os.environ[name] = base
            self.addCleanup(lambda n=name, o=old: os.environ.__setitem__(n, o) if o is not None else os.environ.pop(n))
        self.base = base

    def secrets_ipfs(self, **more):
        return dict(self.secrets(), master_password=self.PASSWORD, export_password=self.PASSWORD, **more)

    def test_an_account_backup_is_pinned_listed_and_restored_elsewhere(self):
        missing = self.call("export-account-backup-ipfs", "alice", secrets=self.secrets_ipfs())
        self.assertFalse(missing["success"])
        self.assertIn("Pinata", missing["error"])
        self.call("save-api-key", "alice", "pinata_jwt", secrets=dict(self.secrets(), api_key=JWT))
        answer = self.call("export-account-backup-ipfs", "alice", secrets=self.secrets_ipfs(wallet_sig=""))
        self.assertEqual((answer["success"], answer["wisp_count"]), (True, 1))
        listed = self.call("list-account-backups-pinata", "_restore", secrets={"pinata_jwt": " " + JWT + " "})
        self.assertEqual([b["cid"] for b in listed["backups"]], [answer["ipfs_cid"]])
        self.assertGreater(listed["backups"][0]["size_bytes"], 0)
        other_token = self.call("list-account-backups-pinata", "_restore", secrets={"pinata_jwt": JWT + "x"})
        self.assertEqual(other_token["backups"], [])
        elsewhere = self.other_dir()
        restored = self.call("import-account-backup-ipfs", "_restore", answer["ipfs_cid"], data_dir=elsewhere,
                             secrets={"password": "new password!", "master_password": "new password!",
                                      "import_password": self.PASSWORD, "wallet_sig": ""})
        self.assertEqual((restored["imported_count"], restored["user_id"]), (1, "alice"))
        one = self.call("sync-wisp-to-ipfs-backup", "alice", self.wisp, secrets=self.secrets_ipfs())
        self.assertTrue(one["success"])

    def test_tokens_and_identifiers_are_checked_by_form(self):
        self.assertFalse(self.call("list-account-backups-pinata", "_restore",
                                   secrets={"pinata_jwt": "not-a-jwt"})["success"])
        for bad in ("Qm/../etc", "bafy", cid.of(b"x")[:-1] + "1"):
            with self.subTest(cid=bad), self.assertRaises(Exception) as caught:
                self.call("import-account-backup-ipfs", "_restore", bad, secrets={
                    "password": "p", "master_password": "p", "import_password": "p"})
            self.assertIn("CID", caught.exception.message)
        with self.assertRaises(Exception) as caught:
            self.call("import-account-backup-ipfs", "_restore", cid.of(b"never pinned"), secrets={
                "password": "p", "master_password": "p", "import_password": "p"})
        self.assertIn("No backup", caught.exception.message)

    def test_a_gateway_that_declares_too_much_is_refused_before_its_body(self):
        class Declares(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Length", str((1 << 30) + 1))
                self.end_headers()
                self.wfile.write(b"WISPS-BACKUP\n")
                self.wfile.flush()
                self.connection.settimeout(60)
                try:
                    self.connection.recv(1)  # the rest never comes; wait for the client to hang up
                except OSError:
                    pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Declares)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        os.environ["WISPS_IPFS_GATEWAY"] = "http://127.0.0.1:%d" % server.server_address[1]
        from wisps_backend import pinning
        with mock.patch.object(pinning, "TIMEOUT_S", 20), self.assertRaises(Exception) as caught:
            pinning.fetch(cid.of(b"anything"))
        self.assertEqual(caught.exception.message, "The content on IPFS is larger than this app accepts")

    def test_a_service_that_drips_its_answer_is_cut_at_the_calls_deadline(self):
        address = serve_dripping(self)
        os.environ["WISPS_IPFS_GATEWAY"] = os.environ["WISPS_PINATA_API"] = address
        from wisps_backend import pinning
        calls = {"fetch": lambda: pinning.fetch(cid.of(b"anything")),
                 "pin": lambda: pinning.pin_bytes(JWT, b"hello", "h", {"kind": "t"}),
                 "list": lambda: pinning.list_pins(JWT, "account-backup")}
        for name, call in calls.items():
            with self.subTest(call=name), mock.patch.object(pinning, "DEADLINE_S", 2), \
                    self.assertRaises(Exception) as caught:
                call()
            self.assertEqual(caught.exception.message,
                             "The pinning service or gateway did not finish answering within 2 s")

    def test_the_gateway_serves_by_content_and_refuses_big_uploads(self):
        small = start_ipfs_node(self, max_upload=1000)
        request = urllib.request.Request(small + "/pinning/pinFileToIPFS", data=b"x" * 5000, method="POST",
                                         headers={"Authorization": "Bearer " + JWT,
                                                  "Content-Type": "multipart/form-data; boundary=b"})
        with self.assertRaises(urllib.error.HTTPError) as caught:
            urllib.request.urlopen(request, timeout=30)
        self.assertEqual(caught.exception.code, 413)
        from wisps_backend import pinning
        os.environ["WISPS_PINATA_API"] = os.environ["WISPS_IPFS_GATEWAY"] = small
        content_id = pinning.pin_bytes(JWT, b"hello", "h", {"kind": "t"})
        self.assertEqual(content_id, "bafkreibm6jg3ux5qumhcn2b3flc3tyu6dmlb4xa7u5bf44yegnrjhc4yeq")
        self.assertEqual(pinning.fetch(content_id), b"hello")
        unauthorised = urllib.request.Request(small + "/data/pinList")
        with self.assertRaises(urllib.error.HTTPError) as caught:
            urllib.request.urlopen(unauthorised, timeout=30)
        self.assertEqual(caught.exception.code, 401)

