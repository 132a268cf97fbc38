"""A model server that answers too much, or never stops: the turn ends bounded, with a note
where the reply was cut, and the connection is closed when the turn is over, stopped or out of
time."""
import http.server
import json
import threading
from unittest import mock

from ops import chat, sessions
from wisps_backend import model_call, storage, wisp_model

from .support import BackendTest, drip


class _FakeModel:
    """Answers /api/generate in one of three ways: `flood` streams tokens of 1000 characters until
    the client goes away; `hang` sends one token, then waits for the client to hang up; `drip`
    sends one token, then the next line a space at a time for ever. `closed` is set once the
    client has gone."""

    def __init__(self, mode):
        self.mode = mode
        self.closed = threading.Event()
        self.answered = threading.Event()
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
                self.send_response(200)
                self.send_header("Content-Type", "application/x-ndjson")
                self.end_headers()
                token = json.dumps({"response": "x" * 1000, "done": False}).encode() + b"\n"
                fake.answered.set()
                try:
                    if fake.mode == "flood" and body.get("stream"):
                        while True:
                            self.wfile.write(token)
                    elif fake.mode == "flood":
                        # Asked for one whole answer: 30 MB of it.
                        self.wfile.write(json.dumps({"response": "x" * (30 << 20), "done": True}).encode())
                    elif fake.mode == "drip":
                        self.wfile.write(token)
                        drip(self)
                    else:
                        self.wfile.write(token)
                        self.wfile.flush()
                        self.connection.settimeout(60)
                        self.connection.recv(1)  # returns once the client has hung up
                except OSError:
                    pass
                fake.closed.set()
                self.close_connection = True

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.address = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class ModelCall(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp(ai_provider="ollama", ai_model="llama3")["wisp_id"]
        conn = self.db()
        with storage.writing(conn):
            conn.execute("UPDATE wisps SET tts_enabled = 0 WHERE wisp_id = ?", (self.wisp_id,))

    def serve(self, mode):
        fake = _FakeModel(mode)
        self.addCleanup(fake.stop)
        patch = mock.patch.object(wisp_model, "MODEL_SERVER", fake.address)
        patch.start()
        self.addCleanup(patch.stop)
        return fake

    def test_a_flood_of_reply_is_cut_with_a_note_and_its_connection_closed(self):
        for operation in ("send-message", "send-message-streaming"):
            with self.subTest(operation):
                fake = self.serve("flood")
                answer = self.call(operation, "alice", self.wisp_id, "hi", secrets=self.secrets())
                self.assertTrue(answer["success"])
                self.assertEqual(answer["response"], "x" * model_call.MAX_REPLY_CHARS + model_call.CUT_NOTE)
                self.assertTrue(fake.closed.wait(30))

    def test_block_previews_are_bounded(self):
        self.serve("flood")
        self.call("send-message", "alice", self.wisp_id, "y" * (sessions.PREVIEW_CHARS + 5), secrets=self.secrets())
        blocks = self.call("get-wisp-blocks", "alice", self.wisp_id, "50", "0", secrets=self.secrets())
        content = blocks["session_blocks"][-1]["content"]
        for field, letter in (("user_message", "y"), ("wisp_response", "x")):
            with self.subTest(field):
                text = content[field]
                self.assertTrue(text.startswith(letter * sessions.PREVIEW_CHARS))
                self.assertIn("Preview cut", text)
                self.assertLess(len(text), sessions.PREVIEW_CHARS + 100)

    def test_a_turn_out_of_time_closes_the_model_connection(self):
        for mode in ("hang", "drip"):
            fake = self.serve(mode)
            for operation in ("send-message", "send-message-streaming"):
                with self.subTest(mode=mode, operation=operation), mock.patch.object(chat, "TURN_DEADLINE_S", 1):
                    fake.closed.clear()
                    answer = self.call(operation, "alice", self.wisp_id, "hi", secrets=self.secrets())
                    self.assertEqual(answer["response"], "x" * 1000)
                    self.assertTrue(fake.closed.wait(30))

    def test_a_stop_closes_the_model_connection_of_a_streamed_turn(self):
        fake = self.serve("hang")
        result = {}
        turn = threading.Thread(target=lambda: result.update(
            answer=self.call("send-message-streaming", "alice", self.wisp_id, "hi", secrets=self.secrets())))
        turn.start()
        self.assertTrue(fake.answered.wait(30))
        # The stop may come before the first token is read: it ends the turn all the same.
        self.assertTrue(self.call("cancel-stream", "alice", self.wisp_id, "0", secrets=self.secrets())["cancelled"])
        self.assertTrue(fake.closed.wait(30))
        turn.join(30)
        self.assertFalse(turn.is_alive())
        self.assertTrue(result["answer"]["response"].endswith(chat.INTERRUPTED))
