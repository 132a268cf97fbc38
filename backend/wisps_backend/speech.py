"""Speech for the stand-in: WAV files spoken by espeak-ng. Without it (or when it fails) there is
no speech, and the caller is told why rather than handed a sound that says nothing. Files go to
the audio folder of the data root, which is the only folder the app agrees to play from."""
import os
import re
import secrets
import shutil
import subprocess

from wisps_backend.errors import BackendError

_ESPEAK_TIMEOUT_S = 30
SENTENCE_END = re.compile(r"(?<=[.!?…])\s+")


def audio_dir(data_dir):
    path = os.path.join(data_dir, "audio")
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def sentences(text):
    """The text cut after each sentence end; never an empty piece."""
    return [part.strip() for part in SENTENCE_END.split(text.strip()) if part.strip()]


def chunk_base(data_dir, stem):
    """A fresh name for the chunks of one text."""
    return os.path.join(audio_dir(data_dir), "%s_%s" % (stem, secrets.token_hex(6)))


def chunk_path(base, n):
    """The name the app derives chunk n from: "_chunk_1" replaced by "_chunk_n"."""
    return "%s_chunk_%d.wav" % (base, n)


def chunk_paths(data_dir, stem, count):
    base = chunk_base(data_dir, stem)
    return [chunk_path(base, n) for n in range(1, count + 1)]


NO_ENGINE = "No speech engine: the stand-in backend speaks with espeak-ng, which is not installed"


class SpeechFailed(BackendError):
    """The text could not be turned into speech; the message says why."""


def _espeak(text, path, voice, pitch=None, speed=None):
    """Writes the speech to `path`; raises SpeechFailed with the reason when it cannot."""
    program = shutil.which("espeak-ng")
    if program is None:
        raise SpeechFailed(NO_ENGINE)
    command = [program, "-w", path, "--stdin"]
    if voice:
        command[1:1] = ["-v", voice]
    if pitch is not None:
        command[1:1] = ["-p", str(int(pitch))]
    if speed is not None:
        command[1:1] = ["-s", str(int(speed))]
    try:
        # The text goes on standard input, so none of it can read as an option.
        subprocess.run(command, input=text.encode("utf-8"), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       timeout=_ESPEAK_TIMEOUT_S, check=True)
    except subprocess.TimeoutExpired:
        raise SpeechFailed("The speech engine (espeak-ng) did not finish within %d s" % _ESPEAK_TIMEOUT_S)
    except subprocess.CalledProcessError as e:
        said = (e.stderr or b"").decode("utf-8", "replace").strip().splitlines()
        raise SpeechFailed("The speech engine (espeak-ng) failed (exit status %d)%s"
                           % (e.returncode, ": " + said[-1][:200] if said else ""))
    except OSError as e:
        raise SpeechFailed("The speech engine (espeak-ng) could not run: %s" % e.strerror)
    if not (os.path.isfile(path) and os.path.getsize(path) > 44):
        raise SpeechFailed("The speech engine (espeak-ng) wrote no audio")


def synthesize(text, path, voice=None, pitch=None, speed=None):
    """Writes `text` as speech to `path` (WAV); returns which engine spoke it. `voice` is an
    espeak-ng voice ("en", "en+f3"), `pitch` 0-99 and `speed` words per minute. Raises
    SpeechFailed with the reason when there is no speech to give."""
    tmp = path + ".part"
    try:
        _espeak(text, tmp, voice, pitch, speed)
        os.replace(tmp, path)  # never a half-written chunk under its final name
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)
    return "espeak-ng"
