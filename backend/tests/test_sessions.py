"""Sessions and memory blocks: checking, anchoring, discarding, listing, recalling, and the
anchoring preferences."""

from .records import problems_of
from .support import BackendTest


class Sessions(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp()["wisp_id"]

    def run_op(self, name, *args, password=None):
        return self.call(name, "alice", self.wisp_id, *args, secrets=self.secrets(password))

    def blocks(self, limit="100", offset="0"):
        return self.run_op("get-wisp-blocks", limit, offset)

    def test_a_session_grows_from_the_first_message(self):
        self.assertEqual(self.call("check-sessions", "alice", self.wisp_id),
                         {"success": True, "wisp_id": self.wisp_id, "has_session": False, "session_blocks": 0})
        numbers = self.add_session_messages(self.wisp_id, ("hi", "hello"), ("how are you", "fine"))
        self.assertEqual(numbers, [-1, -2])
        self.assertEqual(self.call("check-sessions", "alice", self.wisp_id)["has_session"], True)
        blocks = self.blocks()
        self.assertEqual([(b["block_number"], b["block_type"], b["content"]["user_message"])
                          for b in blocks["session_blocks"]], [(-1, "MESSAGE", "hi"), (-2, "MESSAGE", "how are you")])
        self.assertEqual([b["block_type"] for b in blocks["permanent_blocks"]], ["GENESIS"])
        self.assertEqual(blocks["permanent_blocks"][0]["content"]["genesis_prompt"], "You are Ada, a careful helper.")

    def test_anchoring_seals_the_session_into_the_chain(self):
        self.add_session_messages(self.wisp_id, ("first words", "hello"), ("second", "indeed"))
        answer = self.run_op("anchor-session")
        self.assertEqual(answer, {"success": True, "wisp_id": self.wisp_id, "anchored_count": 2,
                                  "block_numbers": [1, 2], "summary_block": 3, "memory_blocks_count": 4})
        blocks = self.blocks()
        self.assertEqual(blocks["session_blocks"], [])
        permanent = blocks["permanent_blocks"]  # newest first
        self.assertEqual([(b["block_number"], b["block_type"]) for b in permanent],
                         [(3, "SUMMARY"), (2, "MESSAGE"), (1, "MESSAGE"), (0, "GENESIS")])
        self.assertEqual([b["content"]["wisp_response"] for b in permanent[1:3]], ["indeed", "hello"])
        self.assertEqual(permanent[0]["content"]["summarized_blocks"], [1, 2])
        for newer, older in zip(permanent, permanent[1:]):
            self.assertEqual(newer["previous_hash"], older["block_hash"])
        stored = self.db().execute("SELECT encrypted, content FROM blocks WHERE block_number > 0").fetchall()
        self.assertTrue(all(row["encrypted"] == 1 and "first words" not in row["content"] for row in stored))
        self.assertEqual(self.call("check-sessions", "alice", self.wisp_id)["has_session"], False)
        [wisp] = self.call("list-wisps", "alice", secrets=self.secrets())
        self.assertEqual((wisp["memory_blocks_count"], wisp["block_breakdown"]),
                         (4, {"GENESIS": 1, "MESSAGE": 2, "SUMMARY": 1}))

        self.assertEqual(self.run_op("anchor-session"),
                         {"success": False, "wisp_id": self.wisp_id, "error": "No session blocks to anchor"})
        self.assertEqual(self.add_session_messages(self.wisp_id, ("again", "yes")), [-1])  # a new session

    def test_pages_of_the_chain_run_newest_first(self):
        for word in ("a", "b", "c"):
            self.add_session_messages(self.wisp_id, (word, word.upper()))
            self.run_op("anchor-session")
        first = self.blocks("2", "0")
        self.assertEqual([b["block_number"] for b in first["permanent_blocks"]], [6, 5])
        self.assertEqual(first["total_permanent_blocks"], 7)
        self.assertEqual([b["block_number"] for b in self.blocks("2", "6")["permanent_blocks"]], [0])
        for limit, offset, message in [("0", "0", "Invalid limit: 0"), ("x", "0", "Invalid limit: x"),
                                       ("10", "-1", "Invalid offset: -1"), ("1e3", "0", "Invalid limit: 1e3")]:
            with self.subTest(limit=limit, offset=offset):
                self.refuses(message, "get-wisp-blocks", "alice", self.wisp_id, limit, offset, secrets=self.secrets())

    def test_a_long_session_is_paged_newest_first_like_the_chain(self):
        self.add_session_messages(self.wisp_id, *[("m%d" % i, "r%d" % i) for i in range(1, 26)])
        cases = [("5", "0", [-21, -22, -23, -24, -25]),  # the newest five, oldest first
                 ("3", "20", [-3, -4, -5]),
                 ("10", "22", [-1, -2, -3]),
                 ("4", "25", []),
                 ("100", "0", list(range(-1, -26, -1)))]
        for limit, offset, numbers in cases:
            with self.subTest(limit=limit, offset=offset):
                page = self.blocks(limit, offset)
                self.assertEqual([b["block_number"] for b in page["session_blocks"]], numbers)
                self.assertEqual((page["total_session_blocks"], page["total_permanent_blocks"]), (25, 1))
        self.assertEqual(self.run_op("recall-last-context")["content"], "r25")
        self.assertEqual(self.call("check-sessions", "alice", self.wisp_id)["session_blocks"], 25)
        preview = self.call("get-context-preview", "alice", "--wisp-id", self.wisp_id, secrets=self.secrets())
        memory = preview["short_term_memory"]
        self.assertEqual([b["block_number"] for b in memory["session"]["blocks"]], list(range(-16, -26, -1)))
        self.assertEqual((memory["session"]["count"], preview["active_context"]["session"]), (25, {"count": 25}))
        self.assertEqual(preview["active_context"]["chain"]["total_blocks"], 26)

    def test_discarding_the_whole_session(self):
        self.add_session_messages(self.wisp_id, ("a", "A"), ("b", "B"))
        answer = self.run_op("discard-session")
        self.assertEqual(answer, {"success": True, "wisp_id": self.wisp_id, "discarded_count": 2,
                                  "current_model": "gpt-4o"})
        self.assertEqual(self.blocks()["session_blocks"], [])
        self.assertEqual(self.run_op("discard-session")["discarded_count"], 0)

    def test_deleting_single_session_blocks(self):
        self.add_session_messages(self.wisp_id, ("a", "A"), ("b", "B"), ("c", "C"))
        stamp = self.blocks()["session_blocks"][1]["timestamp"]
        cases = [
            (("0",), "Only session blocks can be deleted"),
            (("2",), "Only session blocks can be deleted"),
            (("-9",), "Session block not found"),
            (("-2", str(stamp + 1)), "Session block not found"),
            (("x",), "Invalid block number: x"),
            (("-2", "soon"), "Invalid timestamp: soon"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.refuses(message, "delete-session-block", "alice", self.wisp_id, *args, secrets=self.secrets())
        answer = self.run_op("delete-session-block", "-2", str(stamp))
        self.assertEqual(answer, {"success": True, "wisp_id": self.wisp_id, "block_number": -2,
                                  "remaining_session_blocks": 2})
        self.run_op("delete-session-block", "-3")
        self.assertEqual([b["block_number"] for b in self.blocks()["session_blocks"]], [-1])
        self.assertEqual(self.add_session_messages(self.wisp_id, ("d", "D")), [-4])  # numbers are not reused

    def test_discarding_the_last_block(self):
        self.assertEqual(self.run_op("discard-last-block"),
                         {"success": False, "wisp_id": self.wisp_id, "error": "No session block to discard"})
        self.add_session_messages(self.wisp_id, ("a", "A"), ("b", "B"))
        self.assertEqual(self.run_op("discard-last-block"), {"success": True, "wisp_id": self.wisp_id, "block_number": -2})
        self.assertEqual([b["content"]["user_message"] for b in self.blocks()["session_blocks"]], ["a"])

    def test_recalling_the_last_context(self):
        self.assertEqual(self.run_op("recall-last-context"),
                         {"success": False, "wisp_id": self.wisp_id, "error": "No previous context to recall"})
        self.add_session_messages(self.wisp_id, ("a", "first reply"), ("b", "latest reply"))
        recalled = self.run_op("recall-last-context")
        self.assertEqual((recalled["block_type"], recalled["content"], recalled["block_number"]),
                         ("MESSAGE", "latest reply", -2))
        self.run_op("anchor-session")
        recalled = self.run_op("recall-last-context")
        self.assertEqual((recalled["success"], recalled["block_type"], recalled["block_number"]), (True, "SUMMARY", 3))
        self.assertIn("2 blocks", recalled["content"])
        self.assertIsInstance(recalled["timestamp"], int)

    def test_every_password_checked_operation_refuses_a_wrong_password(self):
        self.add_session_messages(self.wisp_id, ("a", "A"))
        for name, args in [("anchor-session", ()), ("discard-session", ()), ("delete-session-block", ("-1",)),
                           ("get-wisp-blocks", ("100", "0")), ("recall-last-context", ()),
                           ("discard-last-block", ()), ("delete-wisp", ()), ("reset-wisp", ()),
                           ("upload-avatar-to-ipfs", ())]:
            with self.subTest(operation=name):
                self.refuses("Invalid password", name, "alice", self.wisp_id, *args, secrets=self.secrets("wrong"))
                self.refuses("User not found", name, "mallory", self.wisp_id, *args, secrets=self.secrets())
        self.assertEqual(len(self.blocks()["session_blocks"]), 1)


class Preferences(BackendTest):
    DEFAULTS = {"individual_auto_anchor": True, "individual_anchor_threshold": 10, "group_auto_anchor": True,
                "group_anchor_threshold": 5, "auto_sync_ipfs_on_anchor": True, "auto_sync_ipfs_periodic": True,
                "auto_sync_ipfs_interval": 15}

    def setUp(self):
        super().setUp()
        self.make_account()

    def test_defaults_then_changes_one_at_a_time(self):
        answer = self.call("get-block-preferences", "alice")
        self.assertEqual(answer, self.DEFAULTS)
        self.assertEqual(problems_of("BlockPreferencesResponse", answer), [])
        changed = self.call("update-block-preferences", "alice", "--individual-anchor-threshold", "12",
                            "--group-auto-anchor", "false")
        self.assertEqual(changed, dict(self.DEFAULTS, individual_anchor_threshold=12, group_auto_anchor=False))
        changed = self.call("update-block-preferences", "alice", "--auto-sync-ipfs-interval", "30")
        self.assertEqual(changed, dict(self.DEFAULTS, individual_anchor_threshold=12, group_auto_anchor=False,
                                       auto_sync_ipfs_interval=30))
        self.assertEqual(self.call("get-block-preferences", "alice"), changed)
        self.assertEqual(self.call("update-block-preferences", "alice"), changed)  # nothing given, nothing changes
        self.make_account("bob")
        self.assertEqual(self.call("get-block-preferences", "bob"), self.DEFAULTS)

    def test_refusals(self):
        cases = [
            (["--group-auto-anchor", "yes"], "Invalid value for --group-auto-anchor: expected true or false"),
            (["--individual-anchor-threshold", "0"], "Invalid individual anchor threshold: 0"),
            (["--group-anchor-threshold", "2147483648"], "Invalid group anchor threshold: 2147483648"),
            (["--auto-sync-ipfs-interval", "15.5"], "Invalid auto sync ipfs interval: 15.5"),
            (["--anchor-everything", "true"], "Unexpected argument: --anchor-everything"),
            (["--group-auto-anchor", "true", "--group-auto-anchor", "false"], "Option given twice: --group-auto-anchor"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.refuses(message, "update-block-preferences", "alice", *args)
        self.assertEqual(self.call("get-block-preferences", "alice"), self.DEFAULTS)
        self.refuses("User not found", "get-block-preferences", "nobody")
        self.refuses("User not found", "update-block-preferences", "nobody", "--group-auto-anchor", "true")
