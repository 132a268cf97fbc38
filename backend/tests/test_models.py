"""API keys: saving, testing, deleting and listing them; kept sealed, through password changes,
account deletion and migration."""
import os
import tempfile
from unittest import mock

from .records import problems_of
from .support import BackendTest, Server
from wisps_backend import account, storage

OPENAI = "sk-proj-Q7distinctiveOpenAIkey0042"
ANTHROPIC = "sk-ant-api03-distinctiveAnthropicKey77"
LOOKS_VALID = "Key format looks valid (not checked online by the stand-in backend)"
NO_SAVED_KEY = "No API key is saved for this provider"


class KeysTest(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def key_secrets(self, api_key, password=None):
        return dict(self.secrets(password), api_key=api_key)

    def save(self, provider, api_key, user_id="alice", password=None):
        answer = self.call("save-api-key", user_id, provider, secrets=self.key_secrets(api_key, password))
        self.assertEqual(problems_of("APIKeyResponse", answer), [])
        return answer

    def validate(self, api_key, provider="openai", password=None):
        secrets = {"api_key": api_key} if password is False else self.key_secrets(api_key, password)
        answer = self.call("validate-api-key", "alice", provider, secrets=secrets)
        self.assertEqual(problems_of("ValidationResponse", answer), [])
        return answer

    def configured(self, user_id="alice", password=None):
        answer = self.call("get-configured-api-keys", user_id, secrets=self.secrets(password))
        self.assertEqual(problems_of("ConfiguredKeysResponse", answer), [])
        return answer["providers"]


class SaveListDelete(KeysTest):
    def test_one_key_per_provider_listed_in_a_stable_order(self):
        self.assertEqual(self.configured(), [])
        for provider, key in [("openai", "sk-first"), ("pinata_jwt", "a.b.c"), ("anthropic", ANTHROPIC),
                              ("openai", OPENAI)]:
            self.assertEqual(self.save(provider, key), {"success": True, "error": None})
        self.assertEqual(self.configured(), ["anthropic", "openai", "pinata_jwt"])
        count = self.db().execute("SELECT COUNT(*) FROM api_keys WHERE provider = 'openai'").fetchone()[0]
        self.assertEqual(count, 1)
        self.assertEqual(self.validate("__SAVED__")["message"], LOOKS_VALID)  # the second key replaced the first

        self.make_account("bob")
        self.assertEqual(self.configured("bob"), [])  # keys belong to their account

        self.assertEqual(self.call("delete-api-key", "alice", "openai", secrets=self.secrets()),
                         {"success": True, "error": None})
        self.assertEqual(self.configured(), ["anthropic", "pinata_jwt"])
        again = self.call("delete-api-key", "alice", "openai", secrets=self.secrets())
        self.assertEqual(again, {"success": False, "error": NO_SAVED_KEY})
        self.assertEqual(problems_of("APIKeyResponse", again), [])

    def test_a_blank_key_is_refused_and_replaces_nothing(self):
        self.save("openai", OPENAI)
        for blank in ["", "   ", "\t\n"]:
            with self.subTest(key=repr(blank)):
                self.assertEqual(self.save("openai", blank), {"success": False, "error": "API key cannot be empty"})
        self.assertEqual(self.validate("__SAVED__")["valid"], True)

    def test_refusals(self):
        self.save("openai", OPENAI)
        with_key = self.key_secrets(OPENAI)
        cases = [
            ("save-api-key", ["alice", "openai"], self.key_secrets(OPENAI, "wrong"), "Invalid password"),
            ("save-api-key", ["alice", "openai"], self.secrets(), "Missing secret: api_key"),
            ("save-api-key", ["alice", "openai"], {"api_key": OPENAI}, "Missing secret: password"),
            ("save-api-key", ["nobody", "openai"], with_key, "User not found"),
            ("save-api-key", ["../alice", "openai"], with_key,
             "user_id contains invalid characters (path traversal attempt)"),
            ("save-api-key", ["alice"], with_key, "Missing argument: provider"),
            ("delete-api-key", ["alice", "openai"], self.secrets("wrong"), "Invalid password"),
            ("get-configured-api-keys", ["alice"], self.secrets("wrong"), "Invalid password"),
            ("get-configured-api-keys", ["nobody"], self.secrets(), "User not found"),
            ("validate-api-key", ["alice", "openai"], self.key_secrets("__SAVED__", "wrong"), "Invalid password"),
            ("validate-api-key", ["alice", "openai"], {"api_key": "__SAVED__"}, "Missing secret: password"),
            ("validate-api-key", ["nobody", "openai"], {"api_key": OPENAI}, "User not found"),
            ("validate-api-key", ["alice", "openai"], self.secrets(), "Missing secret: api_key"),
        ]
        for provider in ["", "OpenAI", "open ai", "../openai", "x" * 65, "openai\n"]:
            cases += [("save-api-key", ["alice", provider], with_key, "Invalid provider id"),
                      ("delete-api-key", ["alice", provider], self.secrets(), "Invalid provider id"),
                      ("validate-api-key", ["alice", provider], with_key, "Invalid provider id")]
        for name, args, secrets, message in cases:
            with self.subTest(name=name, args=args, secrets=sorted(secrets)):
                self.refuses(message, name, *args, secrets=secrets)
        self.assertEqual(self.configured(), ["openai"])
        self.assertEqual(self.validate("__SAVED__")["valid"], True)


class Validation(KeysTest):
    def test_a_typed_key_is_checked_by_its_form_alone(self):
        cases = [
            ("openai", OPENAI, True, LOOKS_VALID),
            ("openai", "pk-123456", False, 'OpenAI keys start with "sk-"'),
            ("openai", "sk-", False, 'OpenAI keys start with "sk-"'),
            ("deepseek", "sk-0123456789abcdef", True, LOOKS_VALID),
            ("anthropic", ANTHROPIC, True, LOOKS_VALID),
            ("anthropic", OPENAI, False, 'Anthropic keys start with "sk-ant-"'),
            ("google", "AIzaSyA-0123456789", True, LOOKS_VALID),
            ("google", "sk-0123", False, 'Google AI keys start with "AIza"'),
            ("perplexity", "pplx-0123456789", True, LOOKS_VALID),
            ("pinata_jwt", "eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl_-", True, LOOKS_VALID),
            ("pinata_jwt", "eyJhbGciOi.eyJzdWIiOi", False, "Pinata keys are JSON Web Tokens: three parts separated by dots"),
            ("pinata_jwt", "a..c", False, "Pinata keys are JSON Web Tokens: three parts separated by dots"),
            ("venice", "anything-at-all", True, LOOKS_VALID),
            ("openrouter", "sk-or-v1-123", True, LOOKS_VALID),  # ids outside the known ones are fine
            ("venice", "two words", False, "API key contains white space or control characters"),
            ("openai", OPENAI + "\n", False, "API key contains white space or control characters"),
            ("elevenlabs", "abc\x00def", False, "API key contains white space or control characters"),
            ("deepgram", "   ", False, "API key is empty"),  # spaces are sent as the key, never as "saved"
            ("deepgram", "", False, "API key is empty"),
        ]
        for provider, key, valid, message in cases:
            with self.subTest(provider=provider, key=repr(key)):
                answer = self.call("validate-api-key", "alice", provider, secrets={"api_key": key})
                self.assertEqual((answer["valid"], answer["message"]), (valid, message))
                self.assertEqual(problems_of("ValidationResponse", answer), [])
                self.assertFalse(answer["details"]["checked_online"])
        self.assertEqual(self.configured(), [])  # testing stores nothing

    def test_a_typed_key_with_a_password_needs_the_right_password(self):
        self.assertTrue(self.validate(OPENAI)["valid"])
        self.refuses("Invalid password", "validate-api-key", "alice", "openai", secrets=self.key_secrets(OPENAI, "x"))

    def test_the_saved_key_is_opened_and_tested(self):
        self.assertEqual(self.validate("__SAVED__"),
                         {"valid": False, "message": NO_SAVED_KEY, "details": {"saved_key": True, "checked_online": False}})
        self.save("openai", OPENAI)
        self.save("anthropic", "sk-wrong-provider")
        self.assertEqual(self.validate("__SAVED__"),
                         {"valid": True, "message": LOOKS_VALID, "details": {"saved_key": True, "checked_online": False}})
        answer = self.validate("__SAVED__", "anthropic")
        self.assertEqual((answer["valid"], answer["message"]), (False, 'Anthropic keys start with "sk-ant-"'))
        self.assertNotIn("sk-wrong-provider", str(answer))

    def test_a_sealed_key_moved_to_another_provider_does_not_open(self):
        self.save("openai", OPENAI)
        self.save("anthropic", ANTHROPIC)
        with self.db() as conn:
            conn.execute("UPDATE api_keys SET sealed_key = (SELECT sealed_key FROM api_keys WHERE provider = 'openai') "
                         "WHERE provider = 'anthropic'")
        self.refuses("The saved API key cannot be opened; save it again", "validate-api-key", "alice", "anthropic",
                     secrets=self.key_secrets("__SAVED__"))
        self.assertTrue(self.validate("__SAVED__")["valid"])


def _everything_under(folder):
    data = b""
    for root, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                data += f.read()
    return data


class KeptSealed(KeysTest):
    def test_no_key_is_in_the_clear_in_any_file_of_the_data_folder(self):
        self.save("openai", OPENAI)
        self.save("anthropic", ANTHROPIC)
        self.save("anthropic", ANTHROPIC + "2")  # the replaced key is gone too
        storage.close(self.data_dir)  # the write-ahead log folded into the database
        data = _everything_under(self.data_dir)
        self.assertIn(b"api_keys", data)
        for key in (OPENAI, ANTHROPIC, "distinctive"):
            self.assertNotIn(key.encode(), data)

    def test_no_key_reaches_the_log_or_an_answer_over_the_protocol(self):
        server = Server(self.env)
        self.addCleanup(server.close)
        self.assertEqual(server.line(), {"ready": True})
        requests = [("save-api-key", ["alice", "openai"], self.key_secrets(OPENAI)),
                    ("save-api-key", ["alice", "anthropic"], self.key_secrets(OPENAI, "wrong")),
                    ("validate-api-key", ["alice", "openai"], self.key_secrets("__SAVED__")),
                    ("validate-api-key", ["alice", "google"], {"api_key": OPENAI}),
                    ("get-configured-api-keys", ["alice"], self.secrets())]
        lines = []
        for number, (name, args, secrets) in enumerate(requests):
            server.request("r%d" % number, name, args, secrets)
            lines += server.until_answer("r%d" % number)
        self.assertEqual(lines[-1]["result"], {"providers": ["openai"]})
        server.proc.stdin.close()
        server.proc.wait(timeout=10)
        log = server.proc.stderr.read()
        self.assertNotIn("distinctive", str(lines))
        self.assertNotIn(b"distinctive", log)

    def test_a_password_change_seals_the_keys_again(self):
        self.save("openai", OPENAI)
        self.save("pinata_jwt", "eyJh.eyJz.sig")
        before = self.db().execute("SELECT sealed_key FROM api_keys ORDER BY provider").fetchall()
        answer = self.call("change-master-password", "alice",
                           secrets={"password": self.PASSWORD, "old_password": self.PASSWORD, "new_password": "new"})
        self.assertEqual(answer, {"success": True, "re_encrypted_count": 2, "error": None})
        after = self.db().execute("SELECT sealed_key FROM api_keys ORDER BY provider").fetchall()
        self.assertNotEqual([r[0] for r in before], [r[0] for r in after])
        self.assertEqual(self.configured(password="new"), ["openai", "pinata_jwt"])
        for provider in ("openai", "pinata_jwt"):
            self.assertEqual(self.validate("__SAVED__", provider, password="new")["message"], LOOKS_VALID)
        self.refuses("Invalid password", "validate-api-key", "alice", "openai", secrets=self.key_secrets("__SAVED__"))

    def test_a_password_change_while_a_key_is_saved_stores_nothing_unopenable(self):
        signed_in = account.sign_in

        def sign_in_then_password_changes(ctx, index=0):
            acct = signed_in(ctx, index)
            self.call("change-master-password", "alice",
                      secrets={"password": self.PASSWORD, "old_password": self.PASSWORD, "new_password": "new"})
            return acct

        with mock.patch.object(account, "sign_in", sign_in_then_password_changes):
            self.refuses("Invalid password", "save-api-key", "alice", "openai", secrets=self.key_secrets(OPENAI))
        self.assertEqual(self.configured(password="new"), [])


class AccountLifetime(KeysTest):
    def test_deleting_the_account_deletes_its_keys_only(self):
        self.make_account("bob")
        self.save("openai", OPENAI)
        self.save("openai", OPENAI, user_id="bob")
        self.call("delete-user-account", "alice", secrets=self.secrets())
        owners = [r[0] for r in self.db().execute("SELECT user_id FROM api_keys")]
        self.assertEqual(owners, ["bob"])

    def test_migration_brings_the_keys_and_they_still_open(self):
        old = tempfile.TemporaryDirectory()
        self.addCleanup(old.cleanup)
        self.addCleanup(storage.close, old.name)
        for user_id in ("carol", "dave"):
            self.make_account(user_id, data_dir=old.name)
            self.call("save-api-key", user_id, "openai", secrets=self.key_secrets(OPENAI), data_dir=old.name)
        self.assertEqual(self.call("migrate-user-data", old.name, "carol")["success"], True)
        self.assertEqual(self.configured("carol"), ["openai"])
        answer = self.call("validate-api-key", "carol", "openai", secrets=self.key_secrets("__SAVED__"))
        self.assertEqual(answer["message"], LOOKS_VALID)

        # A data folder from before keys were kept still migrates.
        with storage.connection(old.name) as conn:
            conn.execute("DROP TABLE api_keys")
        self.assertEqual(self.call("migrate-user-data", old.name, "dave")["success"], True)
        self.assertEqual(self.configured("dave"), [])


class OverlongKeys(KeysTest):
    def test_a_key_of_ten_thousand_characters_is_refused_clearly_and_stores_nothing(self):
        key = "sk-" + "x" * 10000
        answer = self.save("openai", key)
        self.assertEqual(answer, {"success": False, "error": "API key is too long (at most 4096 characters)"})
        self.assertEqual(self.configured(), [])
        tested = self.validate(key, password=False)
        self.assertEqual((tested["valid"], tested["message"]), (False, "API key is too long (at most 4096 characters)"))
