"""Changing, resetting and removing wisps, and clearing away unfinished ones."""
import os
import tempfile

from .records import problems_of
from .support import BackendTest
from wisps_backend import account, files

ADDRESS = "bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2"
OWNER = "02" + "ab" * 32


class Changes(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp = self.make_wisp()
        self.wisp_id = self.wisp["wisp_id"]

    def current(self):
        [wisp] = self.call("list-wisps", "alice", secrets=self.secrets())
        return wisp

    def configure(self, *values, secrets=None):
        return self.call("update-wisp-config", "alice", self.wisp_id, *values, secrets=secrets)

    def test_empty_values_leave_settings_as_they_are(self):
        answer = self.configure("claude-sonnet-4-20250514", "", "", "", "")
        self.assertEqual(answer, {"success": True, "wisp_id": self.wisp_id, "updated": ["ai_model"]})
        wisp = self.current()
        self.assertEqual((wisp["ai_model"], wisp["voice_model"], wisp["favorite_color"], wisp["tts_enabled"]),
                         ("claude-sonnet-4-20250514", "kokoro:af_heart", "#00ff88", True))

        self.configure("", "openai:nova", "#abcdef", "false", "gpt-4o-mini", secrets=self.secrets())
        wisp = self.current()
        self.assertEqual((wisp["voice_model"], wisp["favorite_color"], wisp["tts_enabled"]),
                         ("openai:nova", "#abcdef", False))
        # Kept with the wisp, though the record does not carry it.
        self.assertNotIn("evaluation_model", wisp)
        self.assertEqual(account.require_wisp(self.db(), "alice", self.wisp_id)["evaluation_model"], "gpt-4o-mini")
        self.assertEqual(problems_of("Wisp", wisp), [])

    def test_refusals(self):
        cases = [
            (("", "", "", "maybe", ""), None, "Invalid value for --tts-enabled: expected true or false"),
            (("", "", "blue", "", ""), None, "Invalid favorite color: use # and six hexadecimal digits"),
            (("", "", "", ""), None, "Missing argument: evaluation_model"),
            (("", "", "", "", "", "extra"), None, "Unexpected argument: extra"),
            (("m", "", "", "", ""), self.secrets("wrong"), "Invalid password"),
        ]
        for values, secrets, message in cases:
            with self.subTest(values=values):
                self.refuses(message, "update-wisp-config", "alice", self.wisp_id, *values, secrets=secrets)
        self.refuses("Wisp not found", "update-wisp-config", "alice", "0badf00d", "m", "", "", "", "")
        self.refuses("wisp_id contains invalid characters (path traversal attempt)", "update-wisp-config",
                     "alice", "../x", "m", "", "", "", "")
        self.assertEqual(self.current()["ai_model"], "gpt-4o")

    def test_another_accounts_wisp_is_out_of_reach(self):
        self.make_account("bob")
        for name, args in [("update-wisp-config", (self.wisp_id, "m", "", "", "", "")),
                           ("update-wisp-avatar", (self.wisp_id, "/tmp/x.png")),
                           ("delete-wisp", (self.wisp_id,)), ("reset-wisp", (self.wisp_id,)),
                           ("check-sessions", (self.wisp_id,)), ("get-wisp-blocks", (self.wisp_id, "100", "0"))]:
            with self.subTest(operation=name):
                self.refuses("Wisp not found", name, "bob", *args, secrets=self.secrets())
        self.assertEqual(self.current()["ai_model"], "gpt-4o")

    def test_a_new_avatar_replaces_the_old_one_in_place(self):
        with tempfile.TemporaryDirectory(dir=self.private_folder()) as folder:
            picture = os.path.join(folder, "cropped_1.png")
            with open(picture, "wb") as f:
                f.write(files.draw_avatar(b"one", "#ff0000"))
            first = self.call("update-wisp-avatar", "alice", self.wisp_id, picture)
            self.assertEqual(first["success"], True)
            with open(picture, "wb") as f:
                f.write(files.draw_avatar(b"two", "#0000ff"))
            second = self.call("update-wisp-avatar", "alice", self.wisp_id, picture)
            self.assertEqual(second["avatar_local_path"], first["avatar_local_path"])
            self.assertEqual(self.current()["avatar_local_path"], first["avatar_local_path"])
            with open(first["avatar_local_path"], "rb") as f:
                self.assertEqual(f.read(), files.draw_avatar(b"two", "#0000ff"))

            text = os.path.join(folder, "notes.txt")
            with open(text, "w") as f:
                f.write("not a picture")
            for path, error in [(text, "Avatar file is not a PNG, JPEG, GIF or WebP picture"),
                                (os.path.join(folder, "gone.png"), "Avatar file not found")]:
                answer = self.call("update-wisp-avatar", "alice", self.wisp_id, path)
                self.assertEqual(answer, {"success": False, "wisp_id": self.wisp_id, "error": error})

    def test_an_avatar_is_pinned_with_the_accounts_key_and_served_by_the_gateway(self):
        from .test_backups import JWT, start_ipfs_node
        from wisps_backend import cid, pinning
        base = start_ipfs_node(self)
        for name in ("WISPS_PINATA_API", "WISPS_IPFS_GATEWAY"):
            self.addCleanup(lambda n=name, o=os.environ.get(name): os.environ.__setitem__(n, o) if o is not None
                            else os.environ.pop(n))
            os.environ[name] = base
        upload = lambda: self.call("upload-avatar-to-ipfs", "alice", self.wisp_id, secrets=self.secrets())  # noqa: E731
        refused = upload()
        self.assertEqual((refused["success"], refused["error"]), (False, "This wisp has no avatar"))
        self.assertEqual(problems_of("UploadAvatarToIpfsResponse", refused), [])
        with_avatar = self.make_wisp(name="Pic", tail=["--generate-avatar"])["wisp_id"]
        self.wisp_id = with_avatar
        self.assertIn("Pinata API key not configured", upload()["error"])
        self.call("save-api-key", "alice", "pinata_jwt", secrets=dict(self.secrets(), api_key=JWT))
        answer = upload()
        self.assertEqual(problems_of("UploadAvatarToIpfsResponse", answer), [])
        self.assertTrue(answer["success"], answer)
        with open(self.current_of(with_avatar)["avatar_local_path"], "rb") as f:
            picture = f.read()
        self.assertEqual(answer["avatar_ipfs_cid"], cid.of(picture))
        self.assertEqual(answer["ipfs_gateway_url"], base + "/ipfs/" + answer["avatar_ipfs_cid"])
        self.assertEqual(pinning.fetch(answer["avatar_ipfs_cid"]), picture)
        os.environ["WISPS_PINATA_API"] = "http://127.0.0.1:9"  # nothing listens there
        self.assertIn("Cannot reach the pinning service", upload()["error"])

    def current_of(self, wisp_id):
        return next(w for w in self.call("list-wisps", "alice", secrets=self.secrets()) if w["wisp_id"] == wisp_id)


class Removal(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def folder(self, wisp_id):
        return os.path.join(self.data_dir, "users", "alice", "wisps", wisp_id)

    def test_delete_removes_the_wisp_its_memory_and_its_folder(self):
        wisp = self.make_wisp(tail=["--generate-avatar"])
        other = self.make_wisp(name="Other")
        self.add_session_messages(wisp["wisp_id"], ("hi", "hello"))
        self.refuses("Invalid password", "delete-wisp", "alice", wisp["wisp_id"], secrets=self.secrets("wrong"))
        answer = self.call("delete-wisp", "alice", wisp["wisp_id"], secrets=self.secrets())
        self.assertEqual(answer, {"success": True, "wisp_id": wisp["wisp_id"], "swept_sats": None, "error": None})
        self.assertEqual(problems_of("DeleteResponse", answer), [])
        self.assertFalse(os.path.exists(self.folder(wisp["wisp_id"])))
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [other])
        left = self.db().execute("SELECT (SELECT COUNT(*) FROM blocks WHERE wisp_id = :w) + "
                                 "(SELECT COUNT(*) FROM session_blocks WHERE wisp_id = :w)", {"w": wisp["wisp_id"]})
        self.assertEqual(left.fetchone()[0], 0)

    def test_a_sweep_address_must_be_an_address(self):
        wisp = self.make_wisp()
        answer = self.call("delete-wisp", "alice", wisp["wisp_id"], "--sweep-address", "not-an-address",
                           secrets=self.secrets())
        self.assertEqual(answer, {"success": False, "wisp_id": wisp["wisp_id"], "swept_sats": None,
                                  "error": "Invalid sweep address"})
        self.assertEqual(len(self.call("list-wisps", "alice", secrets=self.secrets())), 1)
        # Without a chain to sweep on, the wisp and its wallet key stay.
        answer = self.call("delete-wisp", "alice", wisp["wisp_id"], "--sweep-address", ADDRESS, secrets=self.secrets())
        self.assertEqual(answer["success"], False)
        self.assertIn("No chain server is configured", answer["error"])
        self.assertEqual(len(self.call("list-wisps", "alice", secrets=self.secrets())), 1)

    def test_a_deleted_minted_wisp_does_not_come_back_by_finalising_again(self):
        prepared = self.call("prepare-wisp-mint", *self.creation_args(owner_pubkey=OWNER, user_address=ADDRESS),
                             secrets=self.secrets())
        finalize = ("finalize-wisp-mint", "alice", "--pending-id", prepared["pending_id"], "--mint-txid", "ab" * 32)
        self.call(*finalize, secrets=self.secrets())
        self.call("delete-wisp", "alice", prepared["wisp_id"], secrets=self.secrets())
        self.refuses("Pending registration not found", *finalize, secrets=self.secrets())
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [])

    def test_reset_keeps_the_genesis_and_identity_and_drops_the_rest(self):
        wisp = self.make_wisp(tail=["--generate-avatar"])
        self.add_session_messages(wisp["wisp_id"], ("one", "1"))
        self.call("anchor-session", "alice", wisp["wisp_id"], secrets=self.secrets())
        self.add_session_messages(wisp["wisp_id"], ("two", "2"))
        answer = self.call("reset-wisp", "alice", wisp["wisp_id"], secrets=self.secrets())
        self.assertEqual(answer, {"success": True, "wisp_id": wisp["wisp_id"], "swept_sats": None, "error": None})
        blocks = self.call("get-wisp-blocks", "alice", wisp["wisp_id"], "100", "0", secrets=self.secrets())
        self.assertEqual([b["block_type"] for b in blocks["permanent_blocks"]], ["GENESIS"])
        self.assertEqual(blocks["session_blocks"], [])
        [after] = self.call("list-wisps", "alice", secrets=self.secrets())
        self.assertEqual(after, wisp)  # same id, genesis, avatar and counts as when it was new
        self.refuses("Invalid password", "reset-wisp", "alice", wisp["wisp_id"], secrets=self.secrets("wrong"))

    def test_cleanup_removes_only_folders_that_belong_to_no_wisp(self):
        kept = self.make_wisp(tail=["--generate-avatar"])
        pending = self.call("prepare-wisp-mint", *self.creation_args(owner_pubkey=OWNER, user_address=ADDRESS,
                                                                     tail=["--generate-avatar"]), secrets=self.secrets())
        orphan = self.folder("0000dead")
        os.makedirs(os.path.join(orphan, "chain"))
        outside = tempfile.mkdtemp()
        self.addCleanup(files.remove_tree, outside)
        os.symlink(outside, self.folder("linked"))

        answer = self.call("cleanup-incomplete-wisps", "alice", secrets=self.secrets())
        self.assertEqual(answer, {"success": True, "deleted_count": 1, "deleted_dirs": [orphan]})
        self.assertEqual(problems_of("CleanupIncompleteWispsResponse", answer), [])
        self.assertTrue(os.path.isfile(kept["avatar_local_path"]))
        self.assertTrue(os.path.isdir(self.folder(pending["wisp_id"])))
        self.assertTrue(os.path.isdir(outside))
        self.assertEqual(self.call("cleanup-incomplete-wisps", "alice", secrets=self.secrets())["deleted_count"], 0)
        self.refuses("Invalid password", "cleanup-incomplete-wisps", "alice", secrets=self.secrets("wrong"))
