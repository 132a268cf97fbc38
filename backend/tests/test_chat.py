"""One turn of conversation: the reply, and the session it opens."""
from unittest import mock

from ops import chat

from .records import problems_of
from .support import BackendTest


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

    def test_a_wrong_password_records_nothing(self):
        wisp_id = self.make_wisp()["wisp_id"]
        self.refuses("Invalid password", "send-message", "alice", wisp_id, "hi", secrets=self.secrets("wrong"))
        self.assertFalse(self.call("check-sessions", "alice", wisp_id)["has_session"])
