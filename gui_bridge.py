#!/usr/bin/env python3
"""Starts the stand-in backend of the Wisps desktop app (its code lives in backend/).

    gui_bridge.py server                 persistent mode: JSON lines on standard input and output
    gui_bridge.py <operation> [args...]  one-shot mode: secrets as one JSON line on standard input
    gui_bridge.py --version
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "backend"))

import ops  # noqa: E402,F401  (the operations register themselves as their modules load)
from wisps_backend.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
