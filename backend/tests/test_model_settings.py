"""A wisp's model policy and the user's settings documents: what the page reads back after a
change, what is refused whole, and whose data a call may touch."""
import json
import time
from unittest import mock

from .records import problems_of
from .support import BackendTest, serve_dripping
from ops import model_policy


class Catalogue(BackendTest):
    def test_every_provider_has_its_list_and_the_local_servers_models_come_from_the_server(self):
        with mock.patch.object(model_policy, "_local_models", lambda: ["llama3.2:3b"]):
            answer = self.call("get-available-models")
        self.assertEqual(problems_of("AvailableModelsResponse", answer), [])
        values = [p["value"] for p in answer["providers"]]
        self.assertIn("ollama", values)
        self.assertEqual(set(values), set(answer["models"]))
        self.assertEqual([m["value"] for m in answer["models"]["ollama"]], ["llama3.2:3b"])
        for provider, default in answer["defaults"].items():
            self.assertIn(default, [m["value"] for m in answer["models"][provider]])

    def test_a_local_server_that_is_not_there_gives_an_empty_local_list(self):
        with mock.patch.object(model_policy, "MODEL_SERVER", "http://127.0.0.1:9"):
            answer = self.call("get-available-models")
        self.assertEqual(answer["models"]["ollama"], [])
        self.assertNotIn("ollama", answer["defaults"])

    def test_a_local_server_that_drips_its_list_is_left_out_at_the_deadline(self):
        with mock.patch.object(model_policy, "MODEL_SERVER", serve_dripping(self)), \
                mock.patch.object(model_policy, "LOCAL_MODELS_DEADLINE_S", 1):
            answer = self.call("get-available-models")
        self.assertEqual(answer["models"]["ollama"], [])


class Policy(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp = self.make_wisp()["wisp_id"]

    def prefs(self):
        answer = self.call("get-model-preferences", "alice", self.wisp, secrets=self.secrets())
        self.assertEqual(problems_of("ModelPreferencesResponse", answer), [])
        return answer

    def test_a_new_wisp_is_manual_on_its_creation_model(self):
        p = self.prefs()
        self.assertEqual((p["success"], p["current_model"], p["genesis_model"]), (True, "gpt-4o", "gpt-4o"))
        self.assertEqual((p["model_locked"], p["revolver_mode"], p["autonomous_mode"]), (False, False, False))
        self.assertEqual((p["revolver_mode_pool"], p["autonomous_mode_pool"]), ([], []))

    def test_modes_pools_and_lock_read_back_as_written(self):
        pw = self.secrets()
        pool = ["openai:gpt-4o", 'ollama:a"b\\c', "ollama:llama3.2:3b"]
        steps = [
            ("set-model-lock", ["true", "gpt-4o"], {"success": True, "locked": True, "locked_to": "gpt-4o"}),
            ("set-revolver-mode", ["true"], {"success": True, "revolver_mode": True}),
            ("set-autonomous-mode", ["false"], {"success": True, "enabled": False}),
            ("set-revolver-mode-pool", [json.dumps(pool)], {"success": True, "pool": pool}),
            ("set-autonomous-mode-pool", ["[]"], {"success": True, "pool": []}),
        ]
        for name, args, expected in steps:
            answer = self.call(name, "alice", self.wisp, *args, secrets=pw)
            self.assertEqual({k: answer[k] for k in expected}, expected, name)
        p = self.prefs()
        self.assertEqual((p["model_locked"], p["locked_to"], p["revolver_mode"]), (True, "gpt-4o", True))
        self.assertEqual(p["revolver_mode_pool"], pool)
        self.assertEqual(self.call("get-revolver-mode-pool", "alice", self.wisp)["pool"], pool)
        released = self.call("set-model-lock", "alice", self.wisp, "false", "", secrets=pw)
        self.assertEqual((released["locked"], released["locked_to"]), (False, None))

    def test_bad_input_is_refused_and_changes_nothing(self):
        pw = self.secrets()
        cases = [
            ("The pool is not a JSON list", "set-revolver-mode-pool", ["[oops"]),
            ("The pool must be a list of non-empty model names", "set-revolver-mode-pool", ['["a", 3]']),
            ("The pool must be a list of non-empty model names", "set-autonomous-mode-pool", ['{"a": 1}']),
            ('enabled must be "true" or "false"', "set-revolver-mode", ["yes"]),
        ]
        for message, name, args in cases:
            self.refuses(message, name, "alice", self.wisp, *args, secrets=pw)
        locked = self.call("set-model-lock", "alice", self.wisp, "true", "  ", secrets=pw)
        self.assertEqual((locked["success"], locked["locked"]), (False, False))
        p = self.prefs()
        self.assertEqual((p["model_locked"], p["revolver_mode"], p["revolver_mode_pool"]), (False, False, []))

    def test_another_accounts_wisp_and_a_wrong_password_are_refused(self):
        self.make_account("bob")
        bobs = self.make_wisp("bob")["wisp_id"]
        with self.assertRaises(Exception):
            self.call("set-revolver-mode", "alice", bobs, "true", secrets=self.secrets())
        with self.assertRaises(Exception):
            self.call("set-revolver-mode", "alice", self.wisp, "true", secrets=self.secrets("wrong"))
        self.assertFalse(self.prefs()["revolver_mode"])

    def test_reset_to_genesis_returns_to_the_creation_model_and_releases_the_lock(self):
        self.call("set-model-lock", "alice", self.wisp, "true", "gpt-4o", secrets=self.secrets())
        self.db().execute("UPDATE wisps SET ai_model = 'gpt-4o-mini' WHERE wisp_id = ?", (self.wisp,))
        self.db().commit()
        answer = self.call("reset-model-to-genesis", "alice", self.wisp)
        self.assertEqual(problems_of("ResetModelResponse", answer), [])
        self.assertEqual(answer["genesis_model"], "gpt-4o")
        p = self.prefs()
        self.assertEqual((p["current_model"], p["model_locked"]), ("gpt-4o", False))

    def test_clearing_one_task_or_all(self):
        self.db().execute("INSERT INTO model_policies (wisp_id, policy) VALUES (?, ?)",
                          (self.wisp, json.dumps({"preferences": {"code": {"model": "a"}, "chat": {"model": "b"}}})))
        self.db().commit()
        self.call("clear-model-preferences", "alice", self.wisp, "code")
        self.assertEqual(list(self.prefs()["preferences"]), ["chat"])
        self.call("clear-model-preferences", "alice", self.wisp)
        self.assertEqual(self.prefs()["preferences"], {})


class Documents(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def test_defaults_then_partial_changes_merge(self):
        cases = [
            ("memory", {"max_recalls": 5, "decay_rate": 0.1}, {"max_recalls": 7}),
            ("decision", {"trust_threshold": 70, "auto_thresholds": False}, {"auto_thresholds": True}),
        ]
        for name, defaults, change in cases:
            got = self.call("get-%s-config" % name, "alice")
            self.assertTrue(got["success"])
            self.assertEqual({k: got["config"][k] for k in defaults}, defaults)
            changed = self.call("update-%s-config" % name, "alice", json.dumps(change))
            self.assertEqual({k: changed["config"][k] for k in change}, change)
            again = self.call("get-%s-config" % name, "alice")["config"]
            self.assertEqual(again, dict(got["config"], **change))

    def test_bad_changes_are_refused_whole(self):
        cases = [
            ("memory", "not json", "The configuration is not valid JSON"),
            ("memory", "[1]", "The configuration must be a JSON object"),
            ("memory", '{"max_recalls": 7, "recall_threshold": "abc"}', "recall_threshold must be a number"),
            ("memory", '{"max_recalls": 2.5}', "max_recalls must be a whole number"),
            ("memory", '{"max_recalls": 99}', "max_recalls must be between 1 and 20"),
            ("decision", '{"auto_thresholds": 1}', "auto_thresholds must be true or false"),
            ("decision", '{"nonsense": 1}', "Unknown configuration field: nonsense"),
        ]
        for name, text, message in cases:
            self.refuses(message, "update-%s-config" % name, "alice", text)
        self.assertEqual(self.call("get-memory-config", "alice")["config"]["max_recalls"], 5)

    def test_onboarding(self):
        self.call("mark-tutorial-seen", "alice", "chat")
        self.call("mark-tutorial-seen", "alice", "chat")
        self.call("mark-tutorial-seen", "alice", "wallet")
        self.call("reset-tutorial", "alice", "chat")
        self.call("update-show-tutorials", "alice", "false")
        got = self.call("get-onboarding-preferences", "alice")
        self.assertEqual((got["show_tutorials"], got["seen_tutorials"]), (False, ["wallet"]))
        self.call("reset-all-tutorials", "alice")
        self.assertEqual(self.call("get-onboarding-preferences", "alice")["seen_tutorials"], [])


class VoiceModels(BackendTest):
    def test_a_redownload_answers_what_was_updated_and_what_failed(self):
        import os
        os.makedirs(os.path.join(self.data_dir, "voice-models", "kokoro"))
        open(os.path.join(self.data_dir, "voice-models", "kokoro", "model.bin"), "w").close()
        status = self.call("check-local-tts-models", "alice")
        self.assertEqual((status["kokoro_installed"], status["whisper_installed"]), (True, False))
        answer = self.call("update-local-tts-models", "alice")
        self.assertEqual((answer["success"], answer["updated"]), (False, []))
        # the two missing models are reported, not faked as downloaded
        self.assertEqual([e.split(":")[0] for e in answer["errors"]], ["Sentence Transformers", "Whisper STT"])


class GoogleSpeechPath(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def test_set_read_and_clear(self):
        self.assertEqual(self.call("get-google-tts-path", "alice"), {"path": None})
        for typed, stored in [(" /keys/sa.json ", " /keys/sa.json "), ("none", None), ("/k.json", "/k.json"),
                              ("   ", None)]:
            answer = self.call("set-google-tts-path", "alice", typed)
            self.assertEqual(problems_of("SetPathResponse", answer), [])
            self.assertEqual(self.call("get-google-tts-path", "alice"), {"path": stored}, typed)

    def test_a_path_with_a_line_break_is_refused_and_keeps_the_old_one(self):
        self.call("set-google-tts-path", "alice", "/k.json")
        answer = self.call("set-google-tts-path", "alice", "/k.json\n/etc/passwd")
        self.assertFalse(answer["success"])
        self.assertEqual(self.call("get-google-tts-path", "alice"), {"path": "/k.json"})
