"""python3 -m update_server --root DIR [--port N] [--until-stdin-closes]
   python3 -m update_server --root DIR --mode-file FILE   (latest.json is latest-<mode>.json)
   python3 -m update_server --dev-folder DIR --port N

Prints "READY <url>" once it listens, then runs until SIGTERM or, with --until-stdin-closes,
until its standard input closes."""
import argparse
import signal
import sys
import threading

from update_server import serve


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=".")
    ap.add_argument("--dev-folder", default=None)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--mode-file", default=None)
    ap.add_argument("--until-stdin-closes", action="store_true")
    args = ap.parse_args()
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    server = serve(args.root, args.port, args.dev_folder, args.mode_file)
    print("READY " + server.url, flush=True)
    if args.until_stdin_closes:
        threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    try:
        # In steps: a signal taken by the server's thread wakes no waiter, and an endless wait
        # would then miss it (left running after the app that started it was killed).
        while not done.wait(1.0):
            pass
    except KeyboardInterrupt:
        pass
    server.shutdown()


if __name__ == "__main__":
    main()
