"""Streamed turns, tools, speech, images and chain watches of the stand-in."""
import base64
import json
import os
import struct
import threading
import wave
from unittest import mock

from ops import chat, sessions
from wisps_backend import chain, speech, storage

from .records import problems_of
from .support import BackendTest, Server, serve_dripping

PNG = b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">II", 3, 2) + b"\x08\x02\x00\x00\x00"


class Talk(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp()["wisp_id"]
        no_pause = mock.patch.object(chat, "_CANNED_TOKEN_PAUSE_S", 0)
        no_pause.start()
        self.addCleanup(no_pause.stop)

    def speech_on(self, on=True):
        conn = self.db()
        with storage.writing(conn):
            conn.execute("UPDATE wisps SET tts_enabled = ? WHERE wisp_id = ?", (int(on), self.wisp_id))

    def stream(self, message):
        answer = self.call("send-message-streaming", "alice", self.wisp_id, message, secrets=self.secrets())
        return answer, self.events

    def named(self, events, name):
        return [data for stream, data in events if stream == name]

    def blocks(self):
        return self.call("get-wisp-blocks", "alice", self.wisp_id, "50", "0", secrets=self.secrets())

    def test_a_streamed_turn_sends_its_tokens_then_the_whole_text_and_records_it(self):
        self.speech_on(False)
        answer, events = self.stream("hello")
        self.assertEqual(problems_of("ChatResponse", answer), [])
        self.assertTrue(answer["streaming"])
        tokens = "".join(d["token"] for d in self.named(events, "tts-text-token"))
        self.assertEqual(tokens, answer["response"])
        self.assertEqual(self.named(events, "tts-stream-end"), [{"full_text": answer["response"]}])
        self.assertEqual(self.named(events, "tts-audio-ready"), [])
        self.assertEqual(events[-1][0], "tts-stream-end")
        self.assertEqual(self.blocks()["session_blocks"][-1]["content"]["wisp_response"], answer["response"])

    def test_spoken_turns_send_one_wav_chunk_per_sentence_in_order(self):
        self.speech_on()
        answer, events = self.stream("hello. How are you?")
        chunks = self.named(events, "tts-audio-ready")
        self.assertGreaterEqual(len(chunks), 2)
        self.assertEqual([c["chunk_index"] for c in chunks], list(range(1, len(chunks) + 1)))
        self.assertEqual([c["is_final"] for c in chunks], [False] * (len(chunks) - 1) + [True])
        self.assertEqual(" ".join(c["sentence_text"] for c in chunks), answer["response"].strip())
        for n, chunk in enumerate(chunks, 1):
            self.assertTrue(chunk["audio_path"].endswith("_chunk_%d.wav" % n), chunk["audio_path"])
            self.assertTrue(chunk["audio_path"].startswith(os.path.join(self.data_dir, "audio") + os.sep))
            with wave.open(chunk["audio_path"]) as w:
                self.assertGreater(w.getnframes(), 0)
        self.assertEqual(answer["total_chunks"], len(chunks))
        stems = {c["audio_path"].rsplit("_chunk_", 1)[0] for c in chunks}
        self.assertEqual(len(stems), 1, "the chunks of one reply share one name")
        self.assertEqual([f for f in os.listdir(os.path.join(self.data_dir, "audio")) if f.endswith(".part")], [])

    def test_without_a_speech_engine_each_chunk_says_why_and_names_no_file(self):
        self.speech_on()
        with mock.patch.object(speech.shutil, "which", return_value=None):
            answer, events = self.stream("hello. How are you?")
        chunks = self.named(events, "tts-audio-ready")
        self.assertGreaterEqual(len(chunks), 2)
        for chunk in chunks:
            self.assertIsNone(chunk["audio_path"])
            self.assertEqual(chunk["error"], "Speech failed: " + speech.NO_ENGINE)
        self.assertEqual(chunks[-1]["is_final"], True)
        self.assertEqual(os.listdir(os.path.join(self.data_dir, "audio")), [])
        self.assertTrue(answer["response"])

    def test_a_huge_message_gets_a_short_reply_and_is_kept_whole(self):
        message = "word " * 2_000_000
        answer, events = self.stream(message)
        self.assertLess(len(answer["response"]), 1000)
        self.assertLess(len(events), 200)
        kept = json.loads(chain.session_rows(self.db(), self.wisp_id)[-1]["content"])
        self.assertEqual(kept["user_message"], message)
        # What the block lists show of it is a preview.
        self.assertLess(len(self.blocks()["session_blocks"][-1]["content"]["user_message"]), 2 * sessions.PREVIEW_CHARS)

    def test_a_sum_uses_the_calculator_and_leaves_an_action_block(self):
        for operation in ("send-message", "send-message-streaming"):
            with self.subTest(operation):
                answer = self.call(operation, "alice", self.wisp_id, "what is (2 + 3) * 4?", secrets=self.secrets())
                tools = self.named(self.events, "tool_call")
                self.assertEqual([t["status"] for t in tools], ["in_progress", "completed"])
                self.assertEqual(tools[-1]["result"], {"success": True, "value": 20})
                self.assertIn("= 20", answer["response"])
                session = self.blocks()["session_blocks"]
                action = [b for b in session if b["block_type"] == "ACTION"][-1]
                self.assertEqual(action["content"]["action_type"], "calculate")
                self.assertEqual(action["content"]["status"], "completed")
                self.assertGreater(action["block_number"], answer["block_number"])  # numbered downwards

    def test_only_plain_sums_are_evaluated(self):
        for message in ("2 ** 99999999", "__import__('os') + 1", "1/0 + 1", "no numbers here"):
            with self.subTest(message):
                self.call("send-message", "alice", self.wisp_id, message, secrets=self.secrets())
                self.assertEqual(self.named(self.events, "tool_call"), [])

    def test_cancel_cuts_the_reply_to_what_was_heard(self):
        self.speech_on(False)
        # After the turn: the recorded reply is cut.
        answer, _ = self.stream("hello")
        cancelled = self.call("cancel-stream", "alice", self.wisp_id, "5", secrets=self.secrets())
        self.assertFalse(cancelled["cancelled"])
        recorded = self.blocks()["session_blocks"][-1]["content"]["wisp_response"]
        self.assertEqual(recorded, answer["response"][:5].rstrip() + "\n\n" + chat.INTERRUPTED)
        # During the turn: the stream stops at once.
        started, release = threading.Event(), threading.Event()

        def slow_tokens(text):
            for i, word in enumerate(text.split(" ")):
                if i == 2:
                    started.set()
                    release.wait(30)
                yield word + " "
        result = {}
        with mock.patch.object(chat, "_canned_tokens", slow_tokens):
            turn = threading.Thread(target=lambda: result.update(answer=self.stream("again")[0]))
            turn.start()
            started.wait(30)
            self.assertTrue(self.call("cancel-stream", "alice", self.wisp_id, "3", secrets=self.secrets())["cancelled"])
            release.set()
            turn.join(30)
        self.assertTrue(result["answer"]["response"].endswith(chat.INTERRUPTED))

    def test_an_image_whose_server_drips_fails_at_the_downloads_deadline(self):
        url = serve_dripping(self) + "/slow.png"
        self.add_session_messages(self.wisp_id, ("draw", "here: " + url))
        with mock.patch.object(chat, "DOWNLOAD_DEADLINE_S", 1):
            self.refuses("Failed to download image: The image's server did not finish answering within 1 s",
                         "save-image", "alice", self.wisp_id, url)

    def test_image_analysis_reads_the_file_the_app_wrote(self):
        cases = (
            ("png", base64.b64encode(PNG).decode(), True, "3×2"),
            ("not base64", "%%%", False, "base64"),
            ("not an image", base64.b64encode(b"hello").decode(), False, "Unsupported"),
        )
        for label, text, success, said in cases:
            with self.subTest(label):
                path = os.path.join(self.data_dir, "image.tmp")
                with open(path, "w") as f:
                    f.write(text)
                answer = self.call("analyze-image", "alice", self.wisp_id, path, "what?", secrets=self.secrets())
                self.assertEqual(problems_of("AnalyzeImageResponse", answer), [])
                self.assertEqual(answer["success"], success)
                self.assertIn(said, answer["description"] if success else answer["error"])

    def test_save_image_keeps_only_what_this_wisps_messages_or_the_data_folder_hold(self):
        inside = os.path.join(self.data_dir, "audio", "picture.png")
        os.makedirs(os.path.dirname(inside), exist_ok=True)
        with open(inside, "wb") as f:
            f.write(PNG)
        outside = os.path.join(self.private_folder(), "elsewhere.png")
        with open(outside, "wb") as f:
            f.write(PNG)
        os.symlink(outside, os.path.join(self.data_dir, "audio", "link.png"))
        self.add_session_messages(self.wisp_id, ("draw", "here: https://images.example/mine.png"))
        cases = (
            ("file inside the data folder", inside, True),
            ("file outside", outside, False),
            ("link out of the data folder", os.path.join(self.data_dir, "audio", "link.png"), False),
            ("relative path", "picture.png", False),
            ("address no message names", "https://elsewhere.example/x.png", False),
            ("file address", "file:///etc/passwd", False),
        )
        for label, url, saved in cases:
            with self.subTest(label):
                answer = self.call("save-image", "alice", self.wisp_id, url)
                self.assertEqual(problems_of("SaveImageResponse", answer), [])
                self.assertEqual(answer["success"], saved, answer)
                if saved:
                    with open(answer["file_path"], "rb") as f:
                        self.assertEqual(f.read(), PNG)
        with mock.patch.object(chat, "_download", return_value=(PNG, "mine.png")) as download:
            self.assertTrue(self.call("save-image", "alice", self.wisp_id, "https://images.example/mine.png")["success"])
        download.assert_called_once()

    def test_a_watch_hears_of_new_blocks_until_stopped(self):
        heard = []
        from wisps_backend import registry
        ctx = registry.Context("watch-events", ["alice", self.wisp_id], self.secrets(), self.data_dir,
                               lambda stream, data: heard.append((stream, data)), self.state)
        self.assertTrue(registry.run(ctx)["watching"])
        self.call("send-message", "alice", self.wisp_id, "hi", secrets=self.secrets())
        self.assertEqual([s for s, _ in heard], ["chain_state_event"])
        self.assertEqual(heard[0][1]["wisp_id"], self.wisp_id)
        self.assertEqual(heard[0][1]["event_type"], "block_added")
        self.assertTrue(self.call("stop-watch-events", "alice", self.wisp_id)["was_watching"])
        self.call("send-message", "alice", self.wisp_id, "hi", secrets=self.secrets())
        self.assertEqual(len(heard), 1)

    def test_in_the_server_a_watch_hears_the_turns_of_later_requests(self):
        # The persistent process hands all its requests one state: a watch outlives its answer.
        server = Server(self.env)
        self.addCleanup(server.close)
        self.assertEqual(server.line(), {"ready": True})
        server.request("w", "watch-events", ["alice", self.wisp_id], self.secrets())
        self.assertTrue(server.until_answer("w")[-1]["result"]["watching"])
        server.request("m", "send-message", ["alice", self.wisp_id, "hi"], self.secrets())
        heard = [line for line in server.until_answer("m") if line.get("id") == "w"]
        self.assertEqual([(line["stream"], line["data"]["event_type"]) for line in heard],
                         [("chain_state_event", "block_added")])

    def test_context_preview_changes_its_hash_with_the_session(self):
        first = self.call("get-context-preview", "alice", "--wisp-id", self.wisp_id, secrets=self.secrets())
        again = self.call("get-context-preview", "alice", "--wisp-id", self.wisp_id, secrets=self.secrets())
        self.assertEqual(first["content_hash"], again["content_hash"])
        self.call("send-message", "alice", self.wisp_id, "hi", secrets=self.secrets())
        after = self.call("get-context-preview", "alice", "--wisp-id", self.wisp_id, secrets=self.secrets())
        self.assertNotEqual(after["content_hash"], first["content_hash"])

    def test_context_preview_holds_the_sections_the_blocks_screen_reads(self):
        def preview():
            answer = self.call("get-context-preview", "alice", "--wisp-id", self.wisp_id, secrets=self.secrets())
            return answer["active_context"], answer["short_term_memory"]

        self.call("send-message", "alice", self.wisp_id, "hi", secrets=self.secrets())
        self.call("send-message", "alice", self.wisp_id, "tides?", secrets=self.secrets())
        active, memory = preview()
        identity = active["genesis_identity"]
        self.assertEqual((identity["wisp_id"], identity["name"]), (self.wisp_id, "Ada"))
        self.assertEqual(identity["genesis_prompt"], "You are Ada, a careful helper.")
        self.assertTrue(identity["ai_provider"])
        self.assertEqual(active["chain"]["total_blocks"], active["chain"]["permanent_blocks"] + 2)
        self.assertEqual((memory["session"]["count"], memory["recent_permanent"]["count"]), (2, 1))
        self.assertEqual(memory["session"]["blocks"][0]["block_type"], "MESSAGE")
        self.assertIn("preview", memory["recent_permanent"]["blocks"][0])
        self.assertGreater(memory["estimated_tokens"], 0)
        owner = [r for r in active["relationships"]["top_relationships"] if r["entity_id"] == "alice"]
        self.assertEqual(active["relationships"]["count"], 1)
        self.assertEqual(owner[0]["entity_type"], "human")
        self.assertEqual(active["stats"]["total_anchors"], 0)

        self.call("anchor-session", "alice", self.wisp_id, secrets=self.secrets())
        active, memory = preview()
        self.assertEqual((active["stats"]["total_anchors"], memory["session"]["count"]), (1, 0))
        self.assertEqual(active["chain"]["total_blocks"], active["chain"]["permanent_blocks"])
        self.assertEqual(memory["recent_permanent"]["blocks"][0]["block_type"], "SUMMARY")

    def test_context_preview_says_how_the_model_is_chosen(self):
        def settings():
            return self.call("get-context-preview", "alice", "--wisp-id", self.wisp_id, secrets=self.secrets())["active_context"]["settings"]
        self.assertEqual(settings()["model_mode"], "manual")
        self.call("set-revolver-mode", "alice", self.wisp_id, "true", secrets=self.secrets())
        self.assertEqual((settings()["model_mode"], settings()["revolver_mode_pool"]), ("revolver", []))

    def test_speech_and_voice_settings(self):
        self.speech_on(False)
        skipped = self.call("generate-speech", "alice", self.wisp_id, "Hi. There.", secrets=self.secrets())
        self.assertEqual(problems_of("SpeechResponse", skipped), [])
        self.assertIn("TTS skipped", skipped["error"])
        settings = self.call("update-voice-settings", "alice", self.wisp_id, "--tts-enabled", "true",
                             "--voice-library-ref", "voice_1", secrets=self.secrets())
        self.assertEqual((settings["tts_enabled"], settings["voice_library_ref"]), (True, "voice_1"))
        spoken = self.call("generate-speech", "alice", self.wisp_id, "Hi. There.", secrets=self.secrets())
        self.assertEqual(spoken["total_chunks"], 2)
        self.assertTrue(spoken["audio_path"].endswith("_chunk_1.wav"))
        self.assertTrue(os.path.isfile(spoken["audio_path"].replace("_chunk_1", "_chunk_2")))
        preview = self.call("preview-voice", "alice", "Hello", "preset", "--language", "en")
        self.assertTrue(os.path.isfile(preview["audio_path"]))
