"""A stand-in audio player for end-to-end runs: takes the audio on standard input like the real
players, notes a digest of what it was given in a log, and "plays" for the WAV's length (at most
a few seconds), so that a reply can be interrupted while it sounds.

With --fail first it is a player on a machine without a sound server: it notes "failed" in the
log and exits at once with status 1, reading nothing."""
import hashlib
import struct
import sys
import time

MAX_PLAY_S = 3.0


def wav_seconds(data):
    if len(data) < 44 or data[:4] != b"RIFF":
        return 0.5
    channels, rate = struct.unpack("<HI", data[22:28])
    bits = struct.unpack("<H", data[34:36])[0]
    return (len(data) - 44) / (channels * rate * bits / 8) if channels and rate and bits else 0.5


def main():
    if sys.argv[1] == "--fail":
        with open(sys.argv[2], "a", encoding="utf-8") as log:
            log.write("failed\n")
        sys.exit(1)
    data = sys.stdin.buffer.read()
    with open(sys.argv[1], "a", encoding="utf-8") as log:
        log.write(hashlib.sha256(data).hexdigest() + "\n")
    time.sleep(min(wav_seconds(data), MAX_PLAY_S))


if __name__ == "__main__":
    main()
