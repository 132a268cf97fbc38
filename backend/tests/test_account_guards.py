"""What guards an account against a hostile page: slow guessing, calls without a password tied
to the signed-in account, password changes that never strand sealed data, creations that are
whole or absent, avatars taken only from the app's own folders, and a password held after sign-in
that only the same password matches."""
import hashlib
import os
import threading
from unittest import mock

from .support import BackendTest, Server
from wisps_backend import account, files, sealing, sign_in_delay

OWNER = "02" + "11" * 32
ADDRESS = "bitcoincash:qqqqzqsrqszsvpcgpy9qkrqdpc83qygjzvcnueldtz"


class StoppedClock:
    """A clock that moves only when told."""

    def __init__(self):
        self.t = 1_700_000_000.0

    def __call__(self):
        return self.t


class SignInDelay(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.make_account("bob")
        self.stopped = StoppedClock()
        patcher = mock.patch.object(sign_in_delay, "now", self.stopped)
        patcher.start()
        self.addCleanup(patcher.stop)

    def sign_in(self, password, user="alice"):
        return self.call("authenticate", user, secrets={"password": password})["error"]

    def test_failures_grow_the_delay_and_the_right_password_works_once_it_passed(self):
        too_many = "Too many failed sign-in attempts. Try again in %d seconds."
        for _ in range(sign_in_delay.FREE_ATTEMPTS):
            self.assertEqual(self.sign_in("guess"), "Invalid password")
        # Now every attempt waits, the right password too, and none is checked meanwhile.
        expected_waits = [1, 2, 4, 8]
        for wait in expected_waits:
            self.assertEqual(self.sign_in(self.PASSWORD), too_many % wait)
            self.assertEqual(self.sign_in("guess"), too_many % wait)
            self.stopped.t += wait - 0.5
            self.assertEqual(self.sign_in("guess"), too_many % 1)
            self.stopped.t += 0.5
            self.assertEqual(self.sign_in("guess"), "Invalid password")  # counts, and doubles the wait
        # Every operation that checks a password is held back the same way; other accounts are not.
        self.refuses(too_many % 16, "list-wisps", "alice", secrets=self.secrets())
        self.assertIsNone(self.sign_in(self.PASSWORD, "bob"))
        self.stopped.t += 16
        self.assertIsNone(self.sign_in(self.PASSWORD))
        for _ in range(sign_in_delay.FREE_ATTEMPTS):  # the count starts again
            self.assertEqual(self.sign_in("guess"), "Invalid password")

    def test_the_delay_never_exceeds_its_cap_even_with_the_clock_set_back(self):
        self.assertEqual(sign_in_delay.delay_after(200), sign_in_delay.MAX_DELAY)
        for _ in range(sign_in_delay.FREE_ATTEMPTS):
            self.sign_in("guess")
        self.stopped.t -= 10 ** 6
        self.assertEqual(self.sign_in("guess"), "Too many failed sign-in attempts. Try again in 1 seconds.")

    def test_guesses_in_parallel_are_held_back_too(self):
        answers = []
        threads = [threading.Thread(target=lambda: answers.append(self.sign_in_on_own_connection())) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(answers), 8)
        # However they interleave, all but a handful wait now.
        self.assertTrue(self.sign_in("guess").startswith("Too many failed sign-in attempts"))
        self.assertTrue(self.sign_in(self.PASSWORD).startswith("Too many failed sign-in attempts"))

    def sign_in_on_own_connection(self):
        from wisps_backend import storage
        try:
            return self.sign_in("guess")
        finally:
            storage.close(self.data_dir)


class SignedInAccount(BackendTest):
    """Operations the app sends without a password act on the signed-in account's wisps only."""

    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp()["wisp_id"]
        self.make_account("bob")  # the app is now signed in as bob
        self.picture = os.path.join(self.private_folder(), "cropped_1.png")
        with open(self.picture, "wb") as f:
            f.write(files.draw_avatar(b"x", "#ff0000"))

    def without_password(self):
        return [("update-wisp-config", ("alice", self.wisp_id, "other-model", "", "", "", "")),
                ("update-wisp-avatar", ("alice", self.wisp_id, self.picture)),
                ("check-sessions", ("alice", self.wisp_id)),
                ("list-pending-registrations", ("alice",)),
                ("get-block-preferences", ("alice",)),
                ("update-block-preferences", ("alice", "--group-anchor-threshold", "9"))]

    def test_another_accounts_wisps_are_out_of_reach_until_it_signs_in(self):
        for name, args in self.without_password():
            with self.subTest(operation=name):
                self.refuses("Not signed in as this account", name, *args)
        wisp = self.call("list-wisps", "alice", secrets=self.secrets())[0]
        self.assertEqual((wisp["ai_model"], wisp["avatar_local_path"]), ("gpt-4o", None))
        self.refuses("Not signed in as this account", "update-wisp-config", "alice", self.wisp_id, "m", "", "", "", "")
        # A wrong password signs nobody in.
        self.assertFalse(self.call("authenticate", "alice", secrets={"password": "wrong"})["success"])
        self.refuses("Not signed in as this account", "check-sessions", "alice", self.wisp_id)

        self.assertTrue(self.call("authenticate", "alice", secrets=self.secrets())["success"])
        for name, args in self.without_password():
            with self.subTest(operation=name, signed_in=True):
                self.call(name, *args)
        self.refuses("Not signed in as this account", "get-block-preferences", "bob")

    def test_the_signed_in_account_holds_across_processes(self):
        # One-shot runs (the app's fallback) see whom the persistent process signed in.
        server = Server(self.env)
        self.addCleanup(server.close)
        self.assertEqual(server.line(), {"ready": True})
        server.request("1", "authenticate", ["alice"], {"password": self.PASSWORD})
        self.assertTrue(server.until_answer("1")[-1]["result"]["success"])
        ran = self.one_shot("check-sessions", "alice", self.wisp_id)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        ran = self.one_shot("check-sessions", "bob", self.wisp_id)
        self.assertEqual(ran.stderr.decode().strip(), "Not signed in as this account")


class HeldPassword(BackendTest):
    """After a sign-in the password is derived once: later calls are checked against what the
    process holds, and still only the same password passes."""

    NEW = "new password"

    def setUp(self):
        super().setUp()
        self.make_account()
        self.make_wisp(encrypt_genesis="true")  # listing opens sealed data: it needs the key
        self.call("forget-password")
        derive = hashlib.scrypt
        self.derive = mock.Mock(side_effect=lambda *a, **k: derive(*a, **k))
        patcher = mock.patch("hashlib.scrypt", self.derive)
        patcher.start()
        self.addCleanup(patcher.stop)

    def derivations(self, *calls):
        """How many derivations the calls took, each a (password, count) of listings."""
        before = self.derive.call_count
        for password, count in calls:
            for _ in range(count):
                wisps = self.call("list-wisps", "alice", secrets=self.secrets(password))
                self.assertEqual(wisps[0]["genesis_prompt"], "You are Ada, a careful helper.")
        return self.derive.call_count - before

    def sign_in(self, password=None):
        return self.call("authenticate", "alice", secrets=self.secrets(password))["success"]

    def test_one_check_and_one_key_per_sign_in(self):
        self.assertEqual(self.derivations((None, 3)), 6)  # nobody signed in: each call checks and derives
        before = self.derive.call_count
        self.assertTrue(self.sign_in())
        self.assertEqual(self.derive.call_count - before, 1)
        self.assertEqual(self.derivations((None, 50)), 1)  # the key, once
        self.assertEqual(self.derivations((None, 50)), 0)

    def test_a_wrong_password_is_still_refused_and_counted(self):
        self.assertTrue(self.sign_in())
        for wrong in ("wrong", self.PASSWORD + " ", self.PASSWORD.upper(), ""):
            with self.subTest(password=wrong):
                self.refuses("Invalid password", "list-wisps", "alice", secrets=self.secrets(wrong))
        failures = self.db().execute("SELECT failures FROM sign_in_failures WHERE user_id = 'alice'").fetchone()
        self.assertEqual(failures[0], 4)
        self.assertEqual(self.derivations((None, 1)), 1)  # the first right call after them, then held again
        self.assertEqual(self.derivations((None, 5)), 0)

    def test_nothing_is_held_after_a_lock_or_sign_out_until_the_next_sign_in(self):
        self.assertTrue(self.sign_in())
        self.derivations((None, 1))
        self.call("forget-password")
        self.assertEqual(self.derivations((None, 3)), 6)
        self.assertTrue(self.sign_in())
        self.assertEqual(self.derivations((None, 3)), 1)
        self.refuses("Unexpected argument: alice", "forget-password", "alice")

    def test_a_password_change_holds_the_new_password_only(self):
        self.assertTrue(self.sign_in())
        answer = self.call("change-master-password", "alice",
                           secrets={"password": self.PASSWORD, "old_password": self.PASSWORD, "new_password": self.NEW})
        self.assertTrue(answer["success"])
        self.refuses("Invalid password", "list-wisps", "alice", secrets=self.secrets())
        self.assertEqual(self.derivations((self.NEW, 5)), 0)

    def test_a_change_made_by_another_process_ends_what_is_held(self):
        self.assertTrue(self.sign_in())
        # Another process (a one-shot run) changes the password: this one's memory is not told.
        with mock.patch.object(self.state.held_passwords, "hold"):
            answer = self.call("change-master-password", "alice",
                               secrets={"password": self.PASSWORD, "new_password": self.NEW})
        self.assertTrue(answer["success"])
        self.refuses("Invalid password", "list-wisps", "alice", secrets=self.secrets())
        self.assertEqual(self.derivations((self.NEW, 2)), 4)  # checked the slow way: the new one is not held

    def test_an_account_made_here_is_held_like_a_sign_in_and_only_the_last_one_is_held(self):
        self.assertTrue(self.sign_in())
        self.make_account("bob")
        before = self.derive.call_count
        for _ in range(5):
            self.call("list-wisps", "bob", secrets=self.secrets())
        self.assertEqual(self.derive.call_count - before, 0)
        self.assertEqual(self.derivations((None, 1)), 2)  # alice is no longer held


class PasswordChangeRaces(BackendTest):
    """A password change lands between an operation's sign-in and its sealing write."""

    NEW = "new password"

    def setUp(self):
        super().setUp()
        self.make_account()

    def change_password(self):
        answer = self.call("change-master-password", "alice",
                           secrets={"password": self.PASSWORD, "old_password": self.PASSWORD, "new_password": self.NEW})
        self.assertEqual(answer["success"], True)

    def during(self, name, *args):
        """Runs the operation with the password changed right after its sign-in."""
        signed_in = account.sign_in
        changed = []

        def sign_in_then_change(ctx, index=0):
            acct = signed_in(ctx, index)
            if not changed:
                changed.append(True)
                self.change_password()
            return acct

        with mock.patch.object(account, "sign_in", sign_in_then_change):
            self.refuses("Invalid password", name, *args, secrets=self.secrets())

    def assert_everything_opens_with_the_new_password(self):
        # A second change re-seals everything: it fails when anything was sealed under a lost key.
        answer = self.call("change-master-password", "alice",
                           secrets={"password": self.NEW, "old_password": self.NEW, "new_password": "third"})
        self.assertEqual(answer["success"], True)

    def test_anchoring_after_a_change_seals_nothing_under_the_old_key(self):
        wisp_id = self.make_wisp()["wisp_id"]
        self.add_session_messages(wisp_id, ("hi", "hello"))
        self.during("anchor-session", "alice", wisp_id)
        self.assert_everything_opens_with_the_new_password()

    def test_creating_with_a_sealed_genesis_after_a_change_keeps_nothing(self):
        self.during("create-wisp", *self.creation_args(encrypt_genesis="true"))
        self.during("prepare-wisp-mint", *self.creation_args(encrypt_genesis="true", owner_pubkey=OWNER,
                                                             user_address=ADDRESS))
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets(self.NEW)), [])
        self.assertEqual(self.db().execute("SELECT COUNT(*) FROM pending_registrations").fetchone()[0], 0)
        self.assert_everything_opens_with_the_new_password()

    def test_a_change_commits_only_when_everything_opens_under_the_new_key(self):
        self.make_wisp(encrypt_genesis="true")
        real_seal = sealing.Key.seal_json

        def broken_seal(key, value):  # a fault while re-sealing: what is written does not open
            return real_seal(key, value).replace('"tag": "', '"tag": "AAAA')

        with mock.patch.object(sealing.Key, "seal_json", broken_seal):
            self.refuses("Cannot re-encrypt the account: some data does not open with the current password. "
                         "Nothing was changed.", "change-master-password", "alice",
                         secrets={"password": self.PASSWORD, "new_password": self.NEW})
        wisp = self.call("list-wisps", "alice", secrets=self.secrets())[0]
        self.assertEqual(wisp["genesis_prompt"], "You are Ada, a careful helper.")


class AccountCreation(BackendTest):
    def users(self):
        return [row[0] for row in self.db().execute("SELECT user_id FROM users")]

    def folders(self):
        root = os.path.join(self.data_dir, "users")
        return sorted(os.listdir(root)) if os.path.isdir(root) else []

    def test_a_kill_at_any_step_leaves_no_folder_without_an_account(self):
        from ops import accounts as ops_accounts
        for step in ("new_salt", "makedirs"):
            with self.subTest(killed_at=step):
                target = (mock.patch.object(sealing, "new_salt", side_effect=KeyboardInterrupt) if step == "new_salt"
                          else mock.patch.object(ops_accounts.os, "makedirs", side_effect=KeyboardInterrupt))
                with target, self.assertRaises(KeyboardInterrupt):
                    self.call("create-user-account", "carol", secrets=self.secrets())
                self.assertTrue(set(self.folders()) <= set(self.users()), (self.folders(), self.users()))
        # Killed after its row: the account is whole, and its folder is made at sign-in.
        self.assertEqual(self.users(), ["carol"])
        self.assertTrue(self.call("authenticate", "carol", secrets=self.secrets())["success"])
        self.assertEqual(self.folders(), ["carol"])

    def test_leftover_folders_go_when_the_backend_starts(self):
        self.make_account()
        for leftover in ("ghost/wisps/x", ".migrating-abc/account"):
            os.makedirs(os.path.join(self.data_dir, "users", leftover))
        server = Server(self.env)
        self.addCleanup(server.close)
        self.assertEqual(server.line(), {"ready": True})
        self.assertEqual(self.folders(), ["alice"])
        # A name once left behind is free for a new account, which starts empty.
        os.makedirs(os.path.join(self.data_dir, "users", "dora", "wisps", "old"))
        self.make_account("dora")
        self.assertEqual(os.listdir(os.path.join(self.data_dir, "users", "dora")), [])

    def test_a_creation_that_ran_late_undoes_itself(self):
        from ops import accounts as ops_accounts
        # The process stood still between taking the request and committing it.
        ticks = iter([0.0, ops_accounts.CREATION_DEADLINE_S + 1])
        with mock.patch.object(ops_accounts, "clock", lambda: next(ticks)):
            self.refuses("Account creation took too long; nothing was created", "create-user-account", "erin",
                         secrets=self.secrets())
        self.assertEqual((self.users(), self.folders()), ([], []))
        self.make_account("erin")  # and the name is free at once


class AvatarSources(BackendTest):
    """The backend takes avatars only from the app's private folder and its own data folder."""

    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp()["wisp_id"]
        self.picture = files.draw_avatar(b"bait", "#000000")
        home = os.path.join(self.data_dir, "..", os.path.basename(self.data_dir) + "-home")
        os.makedirs(os.path.join(home, ".ssh"))
        self.addCleanup(lambda: files.remove_tree(home))
        self.bait = os.path.join(home, ".ssh", "face.png")
        with open(self.bait, "wb") as f:
            f.write(self.picture)
        self.private = self.private_folder()
        os.symlink(self.bait, os.path.join(self.private, "planted.png"))
        os.symlink(os.path.join(home, ".ssh"), os.path.join(self.private, "keys"))

    def test_a_picture_elsewhere_is_refused_even_through_the_private_folder(self):
        cases = [
            (self.bait, "Avatar file must be one the app prepared"),
            (os.path.join(self.private, os.path.relpath(self.bait, self.private)),
             "Avatar file must be one the app prepared"),
            (os.path.join(self.private, "planted.png"), "Cannot read avatar file: Too many levels of symbolic links"),
            (os.path.join(self.private, "keys", "face.png"), "Cannot read avatar file: Not a directory"),
        ]
        for path, error in cases:
            with self.subTest(path=path):
                answer = self.call("update-wisp-avatar", "alice", self.wisp_id, path)
                self.assertEqual(answer, {"success": False, "wisp_id": self.wisp_id, "error": error})
                self.refuses(error, "create-wisp", *self.creation_args(tail=["--avatar-file", path]),
                             secrets=self.secrets())
        self.assertIsNone(self.call("list-wisps", "alice", secrets=self.secrets())[0]["avatar_local_path"])

    def test_the_apps_own_copies_are_taken(self):
        for folder in (self.private, os.path.join(self.private, "wisps_avatars"), self.data_dir):
            os.makedirs(folder, mode=0o700, exist_ok=True)
            path = os.path.join(folder, "cropped_2.png")
            with open(path, "wb") as f:
                f.write(self.picture)
            with self.subTest(folder=folder):
                self.assertTrue(self.call("update-wisp-avatar", "alice", self.wisp_id, path)["success"])
