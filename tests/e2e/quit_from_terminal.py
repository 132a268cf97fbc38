#!/usr/bin/env python3
"""Ctrl+C in the terminal that runs the app: SIGINT goes to its whole process group, so the web
process and the backend get it too. The app must end with status 0, and everything it started
with it, whichever of the app and its page sees the signal first: the page that would answer the
request to quit may go down with the same keypress.

Run without a self-test script (a script's own call would fail with its page): the app starts on
a private display from a fresh HOME; once the main window is shown, its page has asked for the
first-run check (it is mounted, its exit handshake listening) and the splash's web process has
gone, the driver sends SIGINT to the group. (While WebKit is still starting a helper process, a
helper killed at its start makes WebKit abort the app: that is WebKit's own handling, and the tie
to the app still ends every process the app started.)

Usage: quit_from_terminal.py --app PATH [--timeout SECONDS for the page to start]
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading

import time

from run_self_test import HERE, WAIT_BUDGET_S, group_left, processes_left, virtual_display


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--timeout", type=int, default=1200, help="budget for the page to start")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="wisps-e2e-") as home, virtual_display():
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   WISPS_DATA_DIR=os.path.join(home, "data"), NO_AT_BRIDGE="1",
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", WISPS_STARTUP_TIMINGS="1")
        proc = subprocess.Popen([args.app], env=env, stderr=subprocess.PIPE, text=True, errors="replace", cwd=HERE,
                                process_group=0)
        mounted = threading.Event()

        def pump() -> None:
            seen = set()
            for line in proc.stderr:
                sys.stderr.write(line)
                for mark in ("[check_first_run]", "[STARTUP] main window shown"):
                    if line.startswith(mark):
                        seen.add(mark)
                if len(seen) == 2:
                    mounted.set()

        reader = threading.Thread(target=pump, daemon=True)
        reader.start()
        deadline = time.monotonic() + args.timeout
        web_processes = lambda: sum("(WebKitWebProces" in p for p in group_left(proc.pid))
        while not (mounted.is_set() and web_processes() == 1) and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.05)
        if not (mounted.is_set() and web_processes() == 1):
            print("the main window never showed with its page started and the splash's page gone", file=sys.stderr)
            os.killpg(proc.pid, signal.SIGKILL)
            return 1
        os.killpg(proc.pid, signal.SIGINT)
        try:
            status = proc.wait(WAIT_BUDGET_S)  # seconds when sound, on a machine at load 40 too
        except subprocess.TimeoutExpired:
            print("the app did not end on Ctrl+C", file=sys.stderr)
            os.killpg(proc.pid, signal.SIGKILL)
            return 1
        reader.join(WAIT_BUDGET_S)
        left = processes_left(proc.pid, WAIT_BUDGET_S)
        if left:
            print(left, file=sys.stderr)
            return 1
        if status != 0:
            print(f"exit status {status}, expected 0", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
