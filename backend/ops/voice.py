"""Speech and voice settings: speaking a text in a wisp's voice (as numbered WAV chunks, one per
sentence), previewing a voice, reading or changing whether a wisp speaks and with which library
voice; the user's voice library, the samples cloned voices are made from, and their transcripts."""
import os
import shutil
import subprocess
import tempfile

from wisps_backend import account, options, speech, storage, voices
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

CUSTOM_PREFIX = "custom:"
# Said when no speech-to-text engine is installed: the stand-in does not pretend to have heard words.
NO_STT = ("Auto-transcription is not available: the stand-in backend transcribes only with the whisper "
          "command, which is not installed or could not read this sample")


def speak(data_dir, stem, text, voice=None):
    """The text as chunk files, one per sentence; their paths. `voice`: espeak-ng settings
    ({"voice", "pitch", "speed"}) or none for the default voice. When a sentence cannot be spoken
    the chunks already written go again and speech.SpeechFailed says why."""
    parts = speech.sentences(text)
    paths = speech.chunk_paths(data_dir, stem, len(parts))
    try:
        for part, path in zip(parts, paths):
            speech.synthesize(part, path, **(voice or {}))
    except speech.SpeechFailed:
        for path in paths:
            if os.path.exists(path):
                os.unlink(path)
        raise
    return paths


def _library_entry(conn, user_id, voice_id):
    return storage.voices.library_entry(conn, user_id, voice_id)


def wisp_voice(conn, wisp):
    """The espeak-ng settings of the library voice the wisp speaks with, or none: the voice its
    settings name, else its voice model when that is "custom:" and a voice id."""
    storage.voices.ensure_settings_table(conn)
    ref = storage.voices.library_ref(conn, wisp["wisp_id"]) or None
    if ref is None and (wisp["voice_model"] or "").startswith(CUSTOM_PREFIX):
        ref = wisp["voice_model"][len(CUSTOM_PREFIX):]
    entry = _library_entry(conn, wisp["user_id"], ref) if ref else None
    return voices.entry_voice(entry) if entry else None


@operation("generate-speech")
def generate_speech(ctx):
    acct = account.sign_in(ctx)
    wisp = account.require_wisp(ctx.db(), acct.user_id, ctx.arg(1, "wisp_id"))
    text = ctx.arg(2, "text")
    if not wisp["tts_enabled"]:
        return {"success": False, "audio_path": None, "total_chunks": None, "wisp_id": wisp["wisp_id"],
                "error": "TTS skipped: speech is off for this wisp"}
    if not speech.sentences(text):
        return {"success": False, "audio_path": None, "total_chunks": None, "wisp_id": wisp["wisp_id"],
                "error": "Nothing to say"}
    try:
        paths = speak(ctx.data_dir, "speech_" + wisp["wisp_id"], text, wisp_voice(ctx.db(), wisp))
    except speech.SpeechFailed as e:
        return {"success": False, "audio_path": None, "total_chunks": None, "wisp_id": wisp["wisp_id"],
                "error": e.message}
    return {"success": True, "audio_path": paths[0], "total_chunks": len(paths), "wisp_id": wisp["wisp_id"],
            "error": None}


@operation("preview-voice")
def preview_voice(ctx):
    user_id = account.known_user(ctx)
    text, voice_type = ctx.arg(1, "text"), ctx.arg(2, "voice_type")
    found = options.parse(ctx.args, 3, {name: options.VALUE for name in (
        "language", "design-prompt", "clone-audio-path", "clone-audio-text", "preset-voice")})
    if voice_type not in ("preset", "design", "clone"):
        return {"success": False, "audio_path": None, "error": "Unknown voice type: %s" % voice_type}
    try:
        language = voices.language(found.get("language"))
        sample = None
        if voice_type == "clone":
            sample = voices.own_sample(ctx.data_dir, user_id, found.get("clone-audio-path"))
        preset = found.get("preset-voice")
        if voice_type == "preset" and preset and preset not in voices.PRESETS:
            raise BackendError("Unknown preset voice: %s" % preset)
    except BackendError as e:
        return {"success": False, "audio_path": None, "error": e.message}
    voice = voices.espeak_voice(voice_type, language, preset=preset, description=found.get("design-prompt"),
                                sample=sample)
    text = text.strip() or "Hello, this is how I sound."
    path = speech.chunk_paths(ctx.data_dir, "preview", 1)[0]
    try:
        engine = speech.synthesize(text, path, **voice)
    except speech.SpeechFailed as e:
        return {"success": False, "audio_path": None, "error": e.message}
    return {"success": True, "audio_path": path, "engine": engine, "error": None}


@operation("get-voice-settings")
def get_voice_settings(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ctx.arg(1, "wisp_id"))
    with storage.writing(conn):
        storage.voices.ensure_settings_table(conn)
    return {"success": True, "voice_library_ref": storage.voices.library_ref(conn, wisp["wisp_id"]),
            "tts_enabled": bool(wisp["tts_enabled"]), "error": None}


@operation("update-voice-settings")
def update_voice_settings(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ctx.arg(1, "wisp_id"))
    found = options.parse(ctx.args, 2, {"voice-library-ref": options.VALUE, "tts-enabled": options.VALUE})
    with storage.writing(conn):
        storage.voices.ensure_settings_table(conn)
        if "tts-enabled" in found:
            storage.wisps.set_column(conn, wisp["wisp_id"], "tts_enabled",
                                     int(options.boolean(found["tts-enabled"], "tts-enabled")))
        if "voice-library-ref" in found:
            storage.voices.set_library_ref(conn, wisp["wisp_id"], found["voice-library-ref"])
    return get_voice_settings(ctx)


# --- the voice library

def _entry_json(row):
    entry = {"name": row["name"], "voice_type": row["voice_type"], "language": row["language"]}
    for key in ("design_prompt", "clone_audio_path", "clone_audio_text"):
        if row[key] is not None:
            entry[key] = row[key]
    return entry


@operation("get-voice-library")
def get_voice_library(ctx):
    user_id = account.known_user(ctx)
    rows = storage.voices.library(ctx.db(), user_id)
    return {"success": True, "voice_library": {row["voice_id"]: _entry_json(row) for row in rows}, "error": None}


@operation("add-voice-to-library")
def add_voice_to_library(ctx):
    user_id = account.known_user(ctx)
    name, voice_type = ctx.arg(1, "name"), ctx.arg(2, "voice_type")
    # A library voice is designed or cloned; one saved from a preset is a designed voice without a
    # description (nothing of the preset travels).
    found = options.parse(ctx.args, 3, {flag: options.VALUE for flag in (
        "language", "design-prompt", "clone-audio-path", "clone-audio-text")})
    try:
        if not name.strip():
            raise BackendError("A voice needs a name")
        if len(name) > 100 or any(ord(ch) < 0x20 for ch in name):
            raise BackendError("A voice name is one line of at most 100 characters")
        if voice_type not in ("designed", "cloned"):
            raise BackendError("Unknown voice type: %s (designed or cloned)" % voice_type)
        language = voices.language(found.get("language")) or "en"
        sample, transcript = None, None
        if voice_type == "cloned":
            sample = voices.own_sample(ctx.data_dir, user_id, found.get("clone-audio-path"))
            transcript = found.get("clone-audio-text")
    except BackendError as e:
        return {"success": False, "error": e.message}
    voice_id = voices.new_voice_id()
    conn = ctx.db()
    with storage.writing(conn):
        storage.voices.add_library_entry(conn, voice_id, user_id, name, voice_type, language,
                                         found.get("design-prompt") if voice_type == "designed" else None, sample,
                                         transcript, account.now_seconds())
    return {"success": True, "voice_id": voice_id, "error": None}


@operation("delete-voice-from-library")
def delete_voice_from_library(ctx):
    user_id = account.known_user(ctx)
    try:
        voice_id = voices.voice_id(ctx.arg(1, "voice_id"))
    except BackendError as e:
        return {"success": False, "error": e.message}
    conn = ctx.db()
    with storage.writing(conn):
        row = _library_entry(conn, user_id, voice_id)
        if row is None:
            return {"success": False, "error": "Voice not found"}
        storage.voices.delete_library_entry(conn, voice_id)
        storage.voices.ensure_settings_table(conn)
        storage.voices.forget_library_ref(conn, voice_id)
    if row["clone_audio_path"]:
        try:
            os.unlink(voices.own_sample(ctx.data_dir, user_id, row["clone_audio_path"]))
        except (BackendError, OSError):
            pass  # the entry is gone; a sample already removed is no failure
    return {"success": True, "error": None}


# --- samples and transcripts

@operation("save-recorded-audio", raw_input=True)
def save_recorded_audio(ctx):
    """The sample comes whole on standard input (one-shot runs only); its kind is read from its
    first bytes."""
    user_id = account.known_user(ctx)
    if ctx.input is None:
        raise BackendError("The recording must come on standard input")
    try:
        data, kind = voices.read_sample(ctx.input)
    except BackendError as e:
        return {"success": False, "audio_path": None, "error": e.message}
    path = voices.store_sample(ctx.data_dir, user_id, data, kind)
    return {"success": True, "audio_path": path, "format": kind, "size_bytes": len(data), "error": None}


_STT_TIMEOUT_S = 50  # under the app's 60 s for one request


def _speech_to_text(path):
    """A transcript from the whisper command when it is installed, or none."""
    program = shutil.which("whisper")
    if program is None:
        return None
    with tempfile.TemporaryDirectory() as out:
        try:
            subprocess.run([program, path, "--model", "tiny", "--output_format", "txt", "--output_dir", out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=_STT_TIMEOUT_S, check=True)
            name = os.path.splitext(os.path.basename(path))[0] + ".txt"
            with open(os.path.join(out, name), encoding="utf-8") as f:
                return f.read().strip() or None
        except (OSError, subprocess.SubprocessError):
            return None


@operation("transcribe-audio")
def transcribe_audio(ctx):
    user_id = account.known_user(ctx)
    try:
        path = voices.own_sample(ctx.data_dir, user_id, ctx.arg(1, "audio_path"))
    except BackendError as e:
        return {"success": False, "text": None, "error": e.message}
    text = _speech_to_text(path)
    if text is None:
        return {"success": False, "text": None, "error": NO_STT, "debug": {"engine": None}}
    return {"success": True, "text": text, "error": None, "debug": {"engine": "local"}}


@operation("record-voice-clone-audio")
def record_voice_clone_audio(ctx):
    account.known_user(ctx)
    found = options.parse(ctx.args, 1, {"duration-seconds": options.VALUE})
    if "duration-seconds" in found:
        seconds = options.integer(found["duration-seconds"], "duration", -(2 ** 31), 2 ** 31 - 1)
        if not 1 <= seconds <= 60:
            return {"success": False, "error": "A sample lasts 1 to 60 seconds"}
    return {"success": False, "audio_path": None,
            "error": "The backend has no microphone of its own here: record the sample in the app"}
