"""Answers each request only after FAKE_DELAY_MS (default 10 s), one at a time."""
import time

import fakelib

DELAY = fakelib.env_ms("FAKE_DELAY_MS", 10000)


def late(request):
    time.sleep(DELAY)
    fakelib.answer(request)


fakelib.run(late)
