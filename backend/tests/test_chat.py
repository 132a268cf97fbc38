"""One turn of conversation: the reply, and the session it opens."""
import os
import sys
from unittest import mock

from ops import social
from wisps_backend import model_call, wisp_model

from .records import problems_of
from .support import REPO, BackendTest

sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import fake_model_server  # noqa: E402


class Chat(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def model_server(self):
        """A local model server that records what it is asked, for this test."""
        server, address = fake_model_server.start()
        self.addCleanup(server.shutdown_all)
        patcher = mock.patch.object(wisp_model, "MODEL_SERVER", address)
        patcher.start()
        self.addCleanup(patcher.stop)
        return server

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
        # A cloud model is never reached by the stand-in, nor handed to the local server under its
        # name (a wisp made with a local model keeps that provider when only its model changes).
        for n, (provider, model, key, asks_local, says, never) in enumerate([
            ("ollama", "llama3", None, True, ["no model server is running", "https://ollama.com", "llama3"], "cloud"),
            ("openai", "gpt-5.4", None, False, ["no OpenAI API key is saved", "gpt-5.4", "Settings → API Keys"],
             "model server"),
            ("ollama", "claude-3-5-haiku-latest", None, False, ["no Anthropic API key is saved", "Settings → API Keys"],
             "model server"),
            ("openai", "gpt-5.4", "sk-test-key", False,
             ["does not call cloud providers such as openai", "Ollama (local)"], "API key"),
        ]):
            with self.subTest(provider=provider, model=model, key=key):
                user = self.make_account("user%d" % n)
                if key:
                    self.call("save-api-key", user, provider, secrets=dict(self.secrets(), api_key=key))
                wisp_id = self.make_wisp(user, ai_provider=provider, ai_model=model)["wisp_id"]
                with mock.patch.object(wisp_model, "reply", return_value=None) as whole, \
                        mock.patch.object(wisp_model, "open_call", side_effect=model_call.ModelUnavailable) as streamed:
                    for operation in ("send-message", "send-message-streaming"):
                        answer = self.call(operation, user, wisp_id, "hi", secrets=self.secrets())
                        for text in says:
                            self.assertIn(text, answer["response"])
                        self.assertNotIn(never, answer["response"])
                self.assertEqual((whole.called, streamed.called), (asks_local, asks_local))

    def test_a_local_model_answers_when_it_runs(self):
        wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3")["wisp_id"]
        with mock.patch.object(wisp_model, "reply", return_value="from the model") as model:
            answer = self.call("send-message", "alice", wisp_id, "hi", secrets=self.secrets())
        self.assertEqual(answer["response"], "from the model")
        self.assertEqual(model.call_count, 1)

    def test_the_model_hears_the_wisp_and_the_recent_turns(self):
        server = self.model_server()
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

    def test_the_model_is_given_what_the_context_preview_shows(self):
        # An anchored earlier session (its turns and summary) and the open session both go to the
        # model, oldest first, and the preview's token estimate is that request's.
        server = self.model_server()
        wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3", encrypt_genesis="true")["wisp_id"]
        self.add_session_messages(wisp_id, ("remember the word zebra", "zebra noted"))
        self.assertTrue(self.call("anchor-session", "alice", wisp_id, secrets=self.secrets())["success"])
        self.add_session_messages(wisp_id, ("a new day?", "a new day"))
        preview = self.call("get-context-preview", "alice", "--wisp-id", wisp_id, secrets=self.secrets())
        memory = preview["short_term_memory"]
        self.assertEqual([b["block_type"] for b in memory["recent_permanent"]["blocks"]],
                         ["SUMMARY", "MESSAGE", "GENESIS"])
        self.assertEqual(memory["session"]["count"], 1)

        self.call("send-message", "alice", wisp_id, "which word?", secrets=self.secrets())
        asked = server.chats[-1]["messages"]
        self.assertEqual([(m["role"], m["content"]) for m in asked[1:3] + asked[4:]], [
            ("user", "remember the word zebra"), ("assistant", "zebra noted"),
            ("user", "a new day?"), ("assistant", "a new day"), ("user", "which word?")])
        self.assertEqual(asked[3]["role"], "system")
        self.assertIn("Summary of an earlier session", asked[3]["content"])
        self.assertIn("remember the word zebra", asked[3]["content"])
        self.assertEqual(memory["estimated_tokens"], sum(len(m["content"]) for m in asked[:-1]) // 4)
        # The turn's block says what it cost, so the wisp's totals can add it up.
        block = self.call("get-wisp-blocks", "alice", wisp_id, "1", "0", secrets=self.secrets())["session_blocks"][0]
        self.assertEqual(block["content"]["input_tokens"], sum(len(m["content"]) for m in asked) // 4)
        self.assertGreater(block["content"]["total_tokens"], block["content"]["input_tokens"])
        self.call("anchor-session", "alice", wisp_id, secrets=self.secrets())
        self.call("send-message", "alice", wisp_id, "and again?", secrets=self.secrets())
        later = self.call("get-wisp-blocks", "alice", wisp_id, "1", "0", secrets=self.secrets())["session_blocks"][0]
        stats = self.call("get-context-preview", "alice", "--wisp-id", wisp_id,
                          secrets=self.secrets())["active_context"]["stats"]
        self.assertEqual(stats["total_tokens"], block["content"]["total_tokens"] + later["content"]["total_tokens"])

    def test_the_wisp_and_its_chain_state_count_the_same_blocks(self):
        wisp_id = self.make_wisp()["wisp_id"]
        for exchanges in ([("a", "A"), ("b", "B")], [("c", "C")]):
            self.add_session_messages(wisp_id, *exchanges)
            [wisp] = self.call("list-wisps", "alice", secrets=self.secrets())
            chain = self.call("get-context-preview", "alice", "--wisp-id", wisp_id,
                              secrets=self.secrets())["active_context"]["chain"]
            self.assertEqual(wisp["memory_blocks_count"], chain["total_blocks"])
            self.call("anchor-session", "alice", wisp_id, secrets=self.secrets())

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
