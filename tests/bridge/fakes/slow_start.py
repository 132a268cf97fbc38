"""Takes FAKE_DELAY_MS (default 1 s) before its ready line, then answers normally."""
import sys
import time

import fakelib

if len(sys.argv) > 1 and sys.argv[1] == "server":
    fakelib.record("spawned")
    time.sleep(fakelib.env_ms("FAKE_DELAY_MS", 1000))
fakelib.run(fakelib.answer)
