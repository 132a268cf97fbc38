"""Speech and voice settings: speaking a text in a wisp's voice (as numbered WAV chunks, one per
sentence), previewing a voice, and reading or changing whether a wisp speaks and with which
library voice."""
import re

from wisps_backend import account, options, speech, storage
from wisps_backend.registry import operation

_LANGUAGE = re.compile(r"[a-z]{2,3}(-[a-z0-9]{2,8})?")


def _voice_table(conn):
    conn.execute("CREATE TABLE IF NOT EXISTS voice_settings (wisp_id TEXT PRIMARY KEY REFERENCES wisps(wisp_id) "
                 "ON DELETE CASCADE, voice_library_ref TEXT)")


def speak(data_dir, stem, text, voice=None):
    """The text as chunk files, one per sentence; their paths."""
    parts = speech.sentences(text)
    paths = speech.chunk_paths(data_dir, stem, len(parts))
    for part, path in zip(parts, paths):
        speech.synthesize(part, path, voice)
    return paths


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
    paths = speak(ctx.data_dir, "speech_" + wisp["wisp_id"], text)
    return {"success": True, "audio_path": paths[0], "total_chunks": len(paths), "wisp_id": wisp["wisp_id"],
            "error": None}


@operation("preview-voice")
def preview_voice(ctx):
    account.known_user(ctx)
    text, voice_type = ctx.arg(1, "text"), ctx.arg(2, "voice_type")
    found = options.parse(ctx.args, 3, {name: options.VALUE for name in (
        "language", "design-prompt", "clone-audio-path", "clone-audio-text", "preset-voice")})
    if voice_type not in ("preset", "design", "clone"):
        return {"success": False, "audio_path": None, "error": "Unknown voice type: %s" % voice_type}
    language = found.get("language")
    voice = language if language and _LANGUAGE.fullmatch(language) else None
    text = text.strip() or "Hello, this is how I sound."
    path = speech.chunk_paths(ctx.data_dir, "preview", 1)[0]
    engine = speech.synthesize(text, path, voice)
    return {"success": True, "audio_path": path, "engine": engine, "error": None}


@operation("get-voice-settings")
def get_voice_settings(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ctx.arg(1, "wisp_id"))
    with storage.writing(conn):
        _voice_table(conn)
    row = conn.execute("SELECT voice_library_ref FROM voice_settings WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()
    return {"success": True, "voice_library_ref": row["voice_library_ref"] if row else None,
            "tts_enabled": bool(wisp["tts_enabled"]), "error": None}


@operation("update-voice-settings")
def update_voice_settings(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ctx.arg(1, "wisp_id"))
    found = options.parse(ctx.args, 2, {"voice-library-ref": options.VALUE, "tts-enabled": options.VALUE})
    with storage.writing(conn):
        _voice_table(conn)
        if "tts-enabled" in found:
            conn.execute("UPDATE wisps SET tts_enabled = ? WHERE wisp_id = ?",
                         (int(options.boolean(found["tts-enabled"], "tts-enabled")), wisp["wisp_id"]))
        if "voice-library-ref" in found:
            conn.execute("INSERT OR REPLACE INTO voice_settings (wisp_id, voice_library_ref) VALUES (?, ?)",
                         (wisp["wisp_id"], found["voice-library-ref"]))
    return get_voice_settings(ctx)
