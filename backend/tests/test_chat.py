"""One turn of conversation: the reply, and the session it opens."""
import os
import sys
from unittest import mock

from ops import chat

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

    def test_a_local_model_answers_when_it_runs(self):
        wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3")["wisp_id"]
        with mock.patch.object(chat, "_model_reply", return_value="from the model") as model:
            answer = self.call("send-message", "alice", wisp_id, "hi", secrets=self.secrets())
        self.assertEqual(answer["response"], "from the model")
        self.assertEqual(model.call_count, 1)

    def test_the_model_hears_the_wisp_and_the_recent_turns(self):
        server, address = fake_model_server.start()
        self.addCleanup(server.shutdown_all)
        patcher = mock.patch.object(chat, "MODEL_SERVER", address)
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
                self.assertEqual((asked["model"], asked["stream"]), ("llama3", operation.endswith("streaming")))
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
