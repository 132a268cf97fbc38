"""The first process dies once FAKE_DIE_AFTER requests (default 1) wait unanswered; the
processes started after it answer normally."""
import os

import fakelib

FIRST_LIFE = fakelib.starts_so_far() == 0
DIE_AFTER = int(os.environ.get("FAKE_DIE_AFTER", "1"))
held = []


def hold_then_die(request):
    if not FIRST_LIFE:
        fakelib.answer(request)
        return
    held.append(request)
    if len(held) >= DIE_AFTER:
        fakelib.record("dying")
        os._exit(3)


fakelib.run(hold_then_die)
