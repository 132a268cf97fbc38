"""Exits at once in server mode, before any ready line; answers normally as a one-shot backend."""
import sys

import fakelib

if len(sys.argv) >= 2 and sys.argv[1] == "server":
    fakelib.record("start")
    sys.stderr.write("cannot open the data folder\n")
    sys.exit(3)
fakelib.one_shot()
