"""One turn of conversation: the reply, and the session it opens."""
import os
import sys
from unittest import mock

from ops import social
from wisps_backend import wisp_model

from .records import problems_of
from .support import REPO, BackendTest

sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import fake_model_server  # noqa: E402


class Chat(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def test_a_turn_answers_and_opens_the_session(self):
        wisp_id = self.make_wisp()["wisp_id"]
        answer = self.call("send-message", "alice", wisp_id, "hello there", secrets=self.secrets())
        self.assertEqual(problems_of("ChatResponse", answer), [])
        self.assertTrue(answer["success"])
        self.assertIn("stand-in backend", answer["response"])
        self.assertIn("hello there", answer["response"])
        self.assertEqual(answer["block_number"], -1)
        self.assertTrue(self.call("check-sessions", "alice", wisp_id)["has_session"])

    def test_the_stand_in_says_why_it_answered(self):
        # A cloud model is never reached by the stand-in; its reply must not blame a model server.
        for provider, model, says, never in [
            ("ollama", "llama3", ["no model server is running", "https://ollama.com", "llama3"], "cloud"),
            ("openai", "gpt-5.4", ["does not call cloud providers such as openai", "Ollama (local)"], "model server"),
        ]:
            with self.subTest(provider=provider):
                wisp_id = self.make_wisp(ai_provider=provider, ai_model=model)["wisp_id"]
                with mock.patch.object(wisp_model, "reply", return_value=None):
                    answer = self.call("send-message", "alice", wisp_id, "hi", secrets=self.secrets())
                for text in says:
                    self.assertIn(text, answer["response"])
                self.assertNotIn(never, answer["response"])

    def test_a_local_model_answers_when_it_runs(self):
        wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3")["wisp_id"]
        with mock.patch.object(wisp_model, "reply", return_value="from the model") as model:
            answer = self.call("send-message", "alice", wisp_id, "hi", secrets=self.secrets())
        self.assertEqual(answer["response"], "from the model")
        self.assertEqual(model.call_count, 1)

    def test_the_model_hears_the_wisp_and_the_recent_turns(self):
        server, address = fake_model_server.start()
        self.addCleanup(server.shutdown_all)
        patcher = mock.patch.object(wisp_model, "MODEL_SERVER", address)
        patcher.start()
        self.addCleanup(patcher.stop)
        pirate = "Speak like a pirate; you are sealed in."
        for operation, sealed in (("send-message", "false"), ("send-message-streaming", "true")):
            with self.subTest(operation=operation):
                wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3", genesis_prompt=pirate,
                                         encrypt_genesis=sealed)["wisp_id"]
                self.add_session_messages(wisp_id, ("first?", "one"), ("second?", "two"))
                answer = self.call(operation, "alice", wisp_id, "and now?", secrets=self.secrets())
                self.assertEqual(answer["response"].strip(), "Model reply to: and now?")
                asked = server.chats[-1]
                self.assertEqual(asked["model"], "llama3")
                self.assertEqual(asked["messages"][0]["role"], "system")
                self.assertIn("Ada", asked["messages"][0]["content"])
                self.assertIn(pirate, asked["messages"][0]["content"])
                self.assertEqual([(m["role"], m["content"]) for m in asked["messages"][1:]], [
                    ("user", "first?"), ("assistant", "one"), ("user", "second?"), ("assistant", "two"),
                    ("user", "and now?")])
        # Only the latest turns go with a message, the oldest first.
        wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3")["wisp_id"]
        self.add_session_messages(wisp_id, *[("q%d" % n, "a%d" % n) for n in range(15)])
        self.call("send-message", "alice", wisp_id, "last", secrets=self.secrets())
        sent = [m["content"] for m in server.chats[-1]["messages"][1:]]
        self.assertEqual((len(sent), sent[0], sent[-2]), (21, "q5", "a14"))

    def test_a_wrong_password_records_nothing(self):
        wisp_id = self.make_wisp()["wisp_id"]
        self.refuses("Invalid password", "send-message", "alice", wisp_id, "hi", secrets=self.secrets("wrong"))
        self.assertFalse(self.call("check-sessions", "alice", wisp_id)["has_session"])


class IntroductionJudgement(BackendTest):
    """A wisp judges an introduction in its own persona, or says it cannot."""

    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3",
                                      genesis_prompt="You trust no one.")["wisp_id"]

    def evaluate(self):
        return self.call("evaluate-introduction", "alice", self.wisp_id, "Bea", "Introduction request from Bea",
                         secrets=self.secrets())

    def test_the_models_verdict_is_read(self):
        cases = [  # the model's answer, recommendation, reasoning, response
            ("ACCEPT\nShe seems kind.\nReply: Hello Bea!", "accept", "She seems kind.", "Hello Bea!"),
            ("**Reject** - I trust no one.", "reject", "I trust no one.", None),
            ("Maybe later.", "unsure", "Maybe later.", None),
        ]
        for said, recommendation, reasoning, response in cases:
            with self.subTest(said=said):
                with mock.patch.object(wisp_model, "reply", return_value=said) as model:
                    answer = self.evaluate()
                self.assertEqual(problems_of("EvaluateIntroductionResponse", answer), [])
                self.assertEqual((answer["success"], answer["recommendation"], answer["reasoning"],
                                  answer["response_message"]), (True, recommendation, reasoning, response))
                system, question = model.call_args.args[1]
                self.assertIn("You trust no one.", system["content"])
                self.assertIn("Introduction request from Bea", question["content"])

    def test_without_a_model_there_is_no_verdict(self):
        with mock.patch.object(wisp_model, "MODEL_SERVER", "http://127.0.0.1:9"):
            answer = self.evaluate()
        self.assertEqual(answer, {"success": False, "error": social.NO_JUDGE})
