"""Custom voices of the stand-in: the user's library, the samples a cloned voice is made from, and
how a voice sounds. The stand-in has no neural engine: every voice speaks through espeak-ng, with a
language, a variant, a pitch and a speed that follow from the voice (a designed voice from the words
of its description, a cloned one from its sample), so that two voices sound apart."""
import hashlib
import os
import re
import secrets

from . import ids
from .errors import BackendError

# A recording of 10 s is a few hundred kB; an upload may be longer, but not a film.
MAX_SAMPLE_BYTES = 50 * 1024 * 1024
_READ_CHUNK = 1 << 16

_VOICE_ID = re.compile(r"voice_[0-9a-f]{12}")
_LANGUAGE = re.compile(r"[a-z]{2,3}(-[a-z0-9]{2,8})?")

# Built-in voices: (espeak variant, pitch 0-99, words per minute).
PRESETS = {
    "Vivian": ("f3", 60, 165), "Serena": ("f2", 50, 155), "Dylan": ("m3", 45, 170), "Eric": ("m1", 40, 165),
    "Ryan": ("m4", 55, 185), "Aiden": ("m7", 58, 180), "Ono_Anna": ("f4", 65, 160), "Sohee": ("f1", 62, 160),
    "Uncle_Fu": ("m2", 30, 150),
}


def voice_id(value):
    """A library voice id as this backend makes them; anything else names no voice."""
    ids.validate(value, "voice_id")
    if not _VOICE_ID.fullmatch(value):
        raise BackendError("Voice not found")
    return value


def new_voice_id():
    return "voice_" + secrets.token_hex(6)


def language(value):
    """A language code such as "en" or "pt-br", or none."""
    if value is None or value == "":
        return None
    if not _LANGUAGE.fullmatch(value):
        raise BackendError("Invalid language: %s" % value)
    return value


# --- samples

def samples_dir(data_dir, user_id):
    path = os.path.join(data_dir, "voice_samples", ids.user_id(user_id))
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def sample_kind(head):
    """The container of an audio file from its first bytes, or none when it is no audio we know."""
    if head.startswith(b"\x1a\x45\xdf\xa3"):
        return "webm"
    if head.startswith(b"OggS"):
        return "ogg"
    if head[4:8] == b"ftyp":
        return "m4a"
    if head.startswith(b"RIFF") and head[8:12] == b"WAVE":
        return "wav"
    if head.startswith(b"fLaC"):
        return "flac"
    if head.startswith(b"ID3") or (len(head) > 1 and head[0] == 0xFF and head[1] & 0xE0 == 0xE0):
        return "mp3"
    return None


def read_sample(stream):
    """All of `stream` (the whole input is always read, so the writer never meets a closed pipe);
    the bytes, or BackendError for an empty, oversized or unknown recording."""
    kept, size = [], 0
    while True:
        block = stream.read(_READ_CHUNK)
        if not block:
            break
        size += len(block)
        if size <= MAX_SAMPLE_BYTES:
            kept.append(block)
    if size == 0:
        raise BackendError("The recording is empty: no audio data arrived")
    if size > MAX_SAMPLE_BYTES:
        raise BackendError("The recording is too large (%d MB; at most %d MB)"
                           % (size // (1024 * 1024), MAX_SAMPLE_BYTES // (1024 * 1024)))
    data = b"".join(kept)
    kind = sample_kind(data[:16])
    if kind is None:
        raise BackendError("The recording is not an audio file this app can read (WebM, Ogg, MP4, WAV, FLAC or MP3)")
    return data, kind


def store_sample(data_dir, user_id, data, kind):
    """Writes the sample under a fresh name (whole or not at all); its path."""
    folder = samples_dir(data_dir, user_id)
    path = os.path.join(folder, "sample_%s.%s" % (secrets.token_hex(8), kind))
    tmp = path + ".part"
    try:
        with open(tmp, "wb") as out:
            out.write(data)
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)
    return path


def own_sample(data_dir, user_id, path):
    """`path` when it is a sample of this user's folder; BackendError otherwise."""
    if not path:
        raise BackendError("No voice sample given: record one or upload an audio file first")
    folder = os.path.realpath(samples_dir(data_dir, user_id))
    real = os.path.realpath(path)
    if os.path.dirname(real) != folder:
        raise BackendError("The voice sample must be one saved by this app for this user")
    if not os.path.isfile(real):
        raise BackendError("The voice sample is gone: %s" % os.path.basename(path))
    return real


# --- how a voice sounds

def _variant_from_words(text):
    words = (text or "").lower()
    female = re.search(r"\b(female|woman|girl|lady|her|she)\b", words)
    male = re.search(r"\b(male|man|boy|guy|his|he)\b", words)
    pitch, speed = 50, 165
    if re.search(r"\b(deep|low|gravelly|bass)\b", words):
        pitch -= 20
    if re.search(r"\b(high|bright|squeaky|child|young)\b", words):
        pitch += 15
    if re.search(r"\b(slow|calm|soothing|relaxed)\b", words):
        speed -= 25
    if re.search(r"\b(fast|energetic|excited|quick)\b", words):
        speed += 25
    variant = "f3" if female else "m3" if male else None
    return variant, pitch, speed


def _from_sample(path):
    """A cloned voice: pitch and speed fixed by its sample, so each clone keeps its own sound."""
    digest = hashlib.sha256()
    try:
        with open(path, "rb") as f:
            digest.update(f.read(1 << 20))
    except OSError:
        digest.update(path.encode())
    seed = digest.digest()
    variant = ("f1", "f2", "f3", "f4", "m1", "m2", "m3", "m4")[seed[0] % 8]
    return variant, 30 + seed[1] % 45, 145 + seed[2] % 40


def espeak_voice(kind, lang=None, preset=None, description=None, sample=None):
    """{"voice", "pitch", "speed"} for espeak-ng; kind is preset, design/designed or clone/cloned."""
    if kind == "preset":
        variant, pitch, speed = PRESETS.get(preset or "Vivian", PRESETS["Vivian"])
    elif kind in ("clone", "cloned") and sample:
        variant, pitch, speed = _from_sample(sample)
    else:
        variant, pitch, speed = _variant_from_words(description)
    base = lang or "en"
    return {"voice": base + ("+" + variant if variant else ""), "pitch": pitch, "speed": speed}


def entry_voice(entry):
    if entry["preset_voice"]:
        return espeak_voice("preset", entry["language"], preset=entry["preset_voice"])
    return espeak_voice(entry["voice_type"], entry["language"], description=entry["design_prompt"],
                        sample=entry["clone_audio_path"])
