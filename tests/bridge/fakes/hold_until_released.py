"""Answers every request at once, except "hold", which it answers only once the file named by
FAKE_RELEASE exists; meanwhile it reads nothing else. A restarted backend (any start after the
first) holds nothing."""
import os
import time

import fakelib

FIRST = fakelib.starts_so_far() == 0
RELEASE = os.environ.get("FAKE_RELEASE", "")


def hold_until_released(request):
    if request["command"] == "hold" and FIRST:
        while not os.path.exists(RELEASE):
            time.sleep(0.01)
    fakelib.answer(request)


fakelib.run(hold_until_released)
