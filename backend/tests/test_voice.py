"""Voice library, samples, transcripts, engine downloads and visualizer settings."""
import json
import os
import wave
from unittest import mock

from ops import voice, voice_engines  # noqa: F401 (registers the operations)
from wisps_backend.errors import BackendError
from wisps_backend import speech

from .support import BackendTest

WEBM = b"\x1a\x45\xdf\xa3" + b"\x00" * 200


class Voices(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp()["wisp_id"]

    def save_sample(self, data, user="alice"):
        answer = self.one_shot("save-recorded-audio", user, stdin=data.decode("latin-1"))
        self.assertEqual(answer.returncode, 0, answer.stderr)
        return json.loads(answer.stdout)

    def one_shot(self, *argv, secrets=None, stdin=None):
        # Raw bytes on standard input, as the app sends a sample.
        import subprocess
        import sys
        from .support import BRIDGE, REPO
        data = stdin.encode("latin-1") if isinstance(stdin, str) else stdin
        return subprocess.run([sys.executable, BRIDGE, *argv], input=data, capture_output=True, env=self.env,
                              cwd=REPO, timeout=60)

    def test_samples_are_stored_by_their_bytes_and_bad_ones_refused(self):
        saved = self.save_sample(WEBM)
        self.assertTrue(saved["success"], saved)
        self.assertTrue(saved["audio_path"].endswith(".webm"))
        with open(saved["audio_path"], "rb") as f:
            self.assertEqual(f.read(), WEBM)
        for data, message in [(b"", "The recording is empty"), (b"plain text, not audio", "not an audio file")]:
            with self.subTest(message=message):
                answer = self.save_sample(data)
                self.assertFalse(answer["success"])
                self.assertIn(message, answer["error"])

    def test_an_oversized_sample_is_read_whole_and_refused_without_a_file(self):
        with mock.patch("wisps_backend.voices.MAX_SAMPLE_BYTES", 1000):
            from wisps_backend import voices
            import io
            with self.assertRaises(Exception) as caught:
                voices.read_sample(io.BytesIO(WEBM * 10))
            self.assertIn("too large", caught.exception.message)
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "voice_samples", "alice")) and
                         os.listdir(os.path.join(self.data_dir, "voice_samples", "alice")))

    def test_a_sample_for_another_folder_user_is_refused(self):
        answer = self.one_shot("save-recorded-audio", "../evil", stdin=WEBM)
        self.assertNotEqual(answer.returncode, 0)
        self.assertIn("path traversal", answer.stderr.decode())
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "evil")))

    def test_library_keeps_designed_and_cloned_voices_in_order_and_deletes_them(self):
        sample = self.save_sample(WEBM)["audio_path"]
        designed = self.call("add-voice-to-library", "alice", "Deep", "designed", "--language", "en",
                             "--design-prompt", "a deep calm male voice")
        # as the preset tab saves: a designed voice without a description
        preset = self.call("add-voice-to-library", "alice", "Viv", "designed", "--language", "en")
        cloned = self.call("add-voice-to-library", "alice", " Me ", "cloned", "--language", "en",
                           "--clone-audio-path", sample, "--clone-audio-text", "Hello there")
        library = self.call("get-voice-library", "alice")["voice_library"]
        self.assertEqual(list(library), [designed["voice_id"], preset["voice_id"], cloned["voice_id"]])
        self.assertEqual(library[cloned["voice_id"]], {"name": " Me ", "voice_type": "cloned", "language": "en",
                                                       "clone_audio_path": sample, "clone_audio_text": "Hello there"})
        self.assertEqual(library[preset["voice_id"]], {"name": "Viv", "voice_type": "designed", "language": "en"})
        self.assertEqual(self.call("delete-voice-from-library", "alice", cloned["voice_id"]),
                         {"success": True, "error": None})
        self.assertFalse(os.path.exists(sample))
        self.assertEqual(list(self.call("get-voice-library", "alice")["voice_library"]),
                         [designed["voice_id"], preset["voice_id"]])

    def test_library_refuses_bad_input_with_a_message(self):
        outside = os.path.join(self.data_dir, "elsewhere.webm")
        with open(outside, "wb") as f:
            f.write(WEBM)
        cases = [
            (("add-voice-to-library", "alice", "   ", "designed"), "needs a name"),
            (("add-voice-to-library", "alice", "X", "preset"), "Unknown voice type"),
            (("add-voice-to-library", "alice", "X", "designed", "--preset-voice", "Vivian"), "Unexpected argument"),
            (("add-voice-to-library", "alice", "X", "cloned", "--clone-audio-path", outside), "saved by this app"),
            (("add-voice-to-library", "alice", "X", "cloned", "--clone-audio-path", "/etc/passwd"), "saved by this app"),
            (("add-voice-to-library", "alice", "X", "designed", "--language", "en;rm"), "Invalid language"),
            (("delete-voice-from-library", "alice", "../voice_123"), "path traversal"),
            (("delete-voice-from-library", "alice", "voice_000000000000"), "Voice not found"),
            (("preview-voice", "alice", "Hi", "clone", "--clone-audio-path", outside), "saved by this app"),
            (("transcribe-audio", "alice", "../../etc/passwd"), "saved by this app"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                try:
                    answer = self.call(*args)
                except BackendError as e:
                    answer = {"success": False, "error": e.message}
                self.assertFalse(answer["success"])
                self.assertIn(message, answer["error"])

    def test_a_wisp_speaks_with_its_library_voice(self):
        sample = self.save_sample(WEBM)["audio_path"]
        cloned = self.call("add-voice-to-library", "alice", "Me", "cloned", "--clone-audio-path", sample,
                           "--clone-audio-text", "Hi")["voice_id"]
        self.call("update-voice-settings", "alice", self.wisp_id, "--tts-enabled", "true", "--voice-library-ref",
                  cloned, secrets=self.secrets())
        spoken = []
        with mock.patch.object(speech, "synthesize", lambda text, path, **voice: spoken.append(voice) or "x"):
            self.call("generate-speech", "alice", self.wisp_id, "Hello.", secrets=self.secrets())
        from wisps_backend import voices
        self.assertEqual(spoken, [voices.espeak_voice("cloned", "en", sample=sample)])
        self.assertTrue(spoken[0]["voice"].startswith("en+"))

    def test_designed_voices_follow_their_description(self):
        from wisps_backend import voices
        deep = voices.espeak_voice("design", "de", description="A deep, slow male voice")
        bright = voices.espeak_voice("design", None, description="a bright fast woman")
        self.assertEqual(deep, {"voice": "de+m3", "pitch": 30, "speed": 140})
        self.assertEqual(bright, {"voice": "en+f3", "pitch": 65, "speed": 190})

    def test_transcription_without_an_engine_says_so_instead_of_inventing_words(self):
        sample = self.save_sample(WEBM)["audio_path"]
        with mock.patch("shutil.which", return_value=None):
            answer = self.call("transcribe-audio", "alice", sample)
        self.assertEqual((answer["success"], answer["text"]), (False, None))
        self.assertIn("not available", answer["error"])

    def test_speech_without_a_working_engine_fails_with_the_reason_and_leaves_no_file(self):
        self.call("update-voice-settings", "alice", self.wisp_id, "--tts-enabled", "true", secrets=self.secrets())
        calls = {
            "generate-speech": ("generate-speech", "alice", self.wisp_id, "One. Two."),
            "preview-voice": ("preview-voice", "alice", "Hello", "preset", "--language", "en"),
        }
        engines = [
            ("missing", None, speech.NO_ENGINE),
            ("failing", "/bin/false", "failed (exit status 1)"),
            ("silent", "/bin/true", "wrote no audio"),
        ]
        for name, args in calls.items():
            for label, program, reason in engines:
                with self.subTest(name, engine=label), mock.patch.object(speech.shutil, "which", return_value=program):
                    answer = self.call(*args, secrets=self.secrets() if name == "generate-speech" else None)
                    self.assertEqual((answer["success"], answer["audio_path"]), (False, None))
                    self.assertIn(reason, answer["error"])
                    audio = os.path.join(self.data_dir, "audio")
                    self.assertEqual(os.listdir(audio) if os.path.isdir(audio) else [], [])

    def test_preview_of_a_clone_writes_a_wav(self):
        sample = self.save_sample(WEBM)["audio_path"]
        answer = self.call("preview-voice", "alice", "Hello", "clone", "--clone-audio-path", sample)
        self.assertTrue(answer["success"], answer)
        with wave.open(answer["audio_path"]) as w:
            self.assertGreater(w.getnframes(), 0)


class Engines(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp_id = self.make_wisp()["wisp_id"]

    def test_a_download_is_refused_with_the_reason_and_leaves_nothing_behind(self):
        answer = self.call("download-qwen3-model", "alice", "0.6B-Base")
        self.assertEqual((answer["success"], answer["download_id"]), (False, None))
        self.assertIn("cannot be downloaded", answer["error"])
        self.assertEqual(self.call("check-qwen3-status", "alice")["models_downloaded"], [])
        self.assertFalse(os.path.exists(os.path.join(self.data_dir, "models", "qwen3", "0.6B-Base")))

    def test_a_model_placed_by_hand_is_listed_and_deleted(self):
        folder = os.path.join(self.data_dir, "models", "qwen3", "0.6B-Base")
        os.makedirs(folder)
        open(os.path.join(folder, "model.safetensors"), "wb").close()
        self.assertEqual(self.call("check-qwen3-status", "alice")["models_downloaded"], ["0.6B-Base"])
        self.assertIn("already downloaded", self.call("download-qwen3-model", "alice", "0.6B-Base")["error"])
        self.assertTrue(self.call("delete-qwen3-model", "alice", "0.6B-Base")["success"])
        self.assertEqual(self.call("check-qwen3-status", "alice")["models_downloaded"], [])

    def test_unknown_names_and_ids_are_refused(self):
        cases = [
            (("download-qwen3-model", "alice", "../../x"), "Unknown model"),
            (("delete-qwen3-model", "alice", "2B-Giant"), "Unknown model"),
            (("get-qwen3-download-progress", "alice", "dl_nope"), "Download not found"),
            (("update-qwen3-preferences", "alice", "--model-variant", "9B"), "Unknown model size"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                answer = self.call(*args)
                self.assertFalse(answer["success"])
                self.assertIn(message, answer["error"])

    def test_preferences_are_kept(self):
        self.call("update-qwen3-preferences", "alice", "--model-variant", "0.6B", "--use-flash-attention", "true")
        status = self.call("check-qwen3-status", "alice")
        self.assertEqual((status["model_variant"], status["use_flash_attention"]), ("0.6B", True))

    def test_wsl2_answers_as_a_machine_without_windows(self):
        self.assertFalse(self.call("check-wsl2-tts-status", "alice")["setup_complete"])
        for name in ("setup-wsl2-tts", "start-wsl2-tts-server", "stop-wsl2-tts-server", "uninstall-wsl2-tts"):
            with self.subTest(name=name):
                self.assertEqual(self.call(name, "alice")["success"], False)
        self.assertFalse(self.call("install-wsl2")["success"])
        self.assertIn("Windows", self.call("get-wsl2-tts-setup-progress", "alice")["error"])

    def test_visualizer_settings_default_save_and_refuse_bad_values(self):
        get = lambda: self.call("get-visualizer-settings", "alice", self.wisp_id, secrets=self.secrets())  # noqa: E731
        self.assertEqual(get(), voice_engines.VISUALIZER_DEFAULTS)
        saved = self.call("save-visualizer-settings", "alice", self.wisp_id,
                          json.dumps(dict(voice_engines.VISUALIZER_DEFAULTS, waveform_style=7, output_monitor=2)),
                          secrets=self.secrets())
        self.assertTrue(saved["success"], saved)
        self.assertEqual((get()["waveform_style"], get()["output_monitor"]), (7, 2))
        for bad in ["not json", "[]", json.dumps({"waveform_style": 13}), json.dumps({"color_theme": "x"}),
                    json.dumps({"enabled": "yes"})]:
            with self.subTest(bad=bad):
                self.assertFalse(self.call("save-visualizer-settings", "alice", self.wisp_id, bad,
                                           secrets=self.secrets())["success"])
        self.assertEqual(get()["waveform_style"], 7)


