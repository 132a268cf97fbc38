#!/usr/bin/env python3
"""Runs the real app once in self-test mode and checks how it ended.

Each run gets a virtual display of its own (Xvfb picks a free display number itself, so runs in
parallel never race for one). The app gets a private HOME and data
directory, no accessibility or session bus, and the script named by --script (after helpers.js).
With --signal the driver sends that many SIGTERMs to the app once the script is running, as a
user quitting would. With --tts-stopped the driver waits for the development speech server's
record in the data folder, keeps its pid, writes HOME/tts-seen for the script to wait on, and
checks that the server ended with the app. However the app ends, every process it started (web
views, backend, helpers) must end with it: the app runs in a process group of its own, and the
driver waits for that group to empty before it removes the private HOME.

Nothing here waits a fixed time: every wait is for a condition (a line from the app, a file, the
process ending), bounded by the app's watchdogs plus a margin, so a loaded machine only makes a run
slower, and only a broken run fails. The app gives its page --timeout seconds to load and then its
script --timeout seconds from the script's start, so a slow start leaves the script its whole
budget; a watchdog that fires says what it waited for and what the page showed.

WebKit's web process has been seen to crash inside WebKit itself on a heavily loaded machine; a run
whose page crashed is reported as such and run once more from a fresh HOME, so the test judges our
code rather than that crash (a crash on the second run fails the test).
"""
import argparse
import base64
import contextlib
import hashlib
import json
import os
import re
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# The script's own waits give up this much before the watchdog, so a stuck run names its condition.
SCRIPT_MARGIN_S = 20
# Each wait of the script, counted from its own start: at load 40-70 on 8 cores a single step (a
# speech or voice-clone stand-in starting and loading, a backend call queued behind others) has
# been seen to take minutes, and the whole run several times its idle 2 minutes.
WAIT_BUDGET_S = 300
# How long the driver waits past the watchdogs for the app (or a restarted app) to end.
END_MARGIN_S = 30


def app_limit(args) -> int:
    """The longest a sound or broken app runs: its page's load, then its script, each bounded by
    the watchdog, and the margin for its end."""
    return 2 * args.timeout + END_MARGIN_S


def is_tts_server(pid: int) -> bool:
    """Whether pid is a running speech server (an ended one, even unreaped, has no command line)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"audio.tts_server" in f.read()
    except OSError:
        return False


def group_left(pgid: int) -> list:
    """The processes still running in the process group (ended ones, even unreaped, aside)."""
    left = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (name) state ppid pgrp ..."; the name may hold spaces and parentheses.
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 2 and fields[0] != "Z" and int(fields[2]) == pgid:
            left.append(f"{entry} ({name})")
    return left


def free_port() -> int:
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def processes_left(pgid: int, timeout: int) -> str:
    """What the app left running once it had ended; killed, so that nothing outlives the test."""
    # Children told to stop by a dying app may still be on their way out.
    deadline = time.monotonic() + timeout
    while group_left(pgid) and time.monotonic() < deadline:
        time.sleep(0.05)
    left = group_left(pgid)
    if not left:
        return ""
    try:
        os.killpg(pgid, signal.SIGKILL)
    except OSError:
        pass
    return "the app left processes running: " + ", ".join(left)


def tts_server_record(data_dir: str, proc, timeout: int):
    """The speech server's pid once it has recorded itself (the page may not read the data folder)."""
    record = os.path.join(data_dir, "tts_server.pid")
    deadline = time.monotonic() + timeout
    while proc.poll() is None and time.monotonic() < deadline:
        try:
            with open(record, encoding="utf-8") as f:
                return int(json.load(f)["pid"])
        except (OSError, ValueError, KeyError, TypeError):
            time.sleep(0.05)  # not written yet, or half written
    return None


def tts_server_left(pid, timeout: int) -> str:
    """What is wrong once the app has ended: no record of the server, or the server still runs."""
    if pid is None:
        return "the speech server never recorded itself"
    # A server told to stop by a dying app may still be on its way out.
    deadline = time.monotonic() + timeout
    while is_tts_server(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if not is_tts_server(pid):
        return ""
    os.kill(pid, signal.SIGKILL)
    return f"the speech server (pid {pid}) outlived the app"


def tiny_png() -> bytes:
    """A one-pixel picture."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x88\x00")) + chunk(b"IEND", b""))


def square_png(side: int) -> bytes:
    """A picture of `side` x `side` pixels in a gradient, so a crop of it is visibly a crop."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + bytes(v for x in range(side) for v in (x * 4 % 256, y * 4 % 256, 160)) for y in range(side))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_picks(home: str) -> str:
    """The files the open-file dialogs answer with, one per line, in order; returns the list's path."""
    folder = os.path.join(home, "pictures")
    os.makedirs(folder)
    not_picture = os.path.join(folder, "notes.png")
    with open(not_picture, "w", encoding="utf-8") as f:
        f.write("These are notes, not a picture.\n")
    huge = os.path.join(folder, "huge.png")
    with open(huge, "wb") as f:
        f.write(square_png(8))
        f.truncate(50 * 1024 * 1024)  # sparse: 50 MB as the file system reports it
    avatar = os.path.join(folder, "avatar.png")
    with open(avatar, "wb") as f:
        f.write(square_png(64))
    picks = os.path.join(home, "picks.txt")
    with open(picks, "w", encoding="utf-8") as f:
        f.write("\n".join([not_picture, huge, avatar]) + "\n")
    return picks


def temporary_images_left(home: str) -> str:
    """Image files the app handed the backend and did not remove."""
    left = [os.path.join(root, name) for root, _, names in os.walk(home)
            for name in names if name.startswith("wisps_image_")]
    return "temporary image files left: %s" % left if left else ""


def played_out_of_order(log_path: str, audio_dir: str) -> str:
    """What is wrong with the fake player's log: nothing played, or a reply's chunks out of order.
    Replies may share a sentence (and so a digest); such a chunk counts for the reply it continues."""
    by_digest = {}
    for name in os.listdir(audio_dir) if os.path.isdir(audio_dir) else []:
        match = re.fullmatch(r"(.+)_chunk_(\d+)\.wav", name)
        if match:
            with open(os.path.join(audio_dir, name), "rb") as f:
                by_digest.setdefault(hashlib.sha256(f.read()).hexdigest(), []).append((match.group(1), int(match.group(2))))
    try:
        with open(log_path, encoding="utf-8") as f:
            played = [line.strip() for line in f if line.strip()]
    except FileNotFoundError:
        played = []
    chunks = {}
    names = [[f"{s}_chunk_{n}" for s, n in by_digest.get(d, [])] for d in played]
    for i, digest in enumerate(played):
        candidates = by_digest.get(digest, [])
        if not candidates:
            return "the fake player was given audio that is no chunk: %s" % digest
        following = set(by_digest.get(played[i + 1], [])) if i + 1 < len(played) else set()
        due = [(s, n) for s, n in candidates if len(chunks.get(s, [])) + 1 == n]
        # Of the replies this chunk may continue, the one whose next chunk plays next.
        stem, n = next(((s, n) for s, n in due if (s, n + 1) in following), due[0] if due else candidates[0])
        chunks.setdefault(stem, []).append(n)
    if not any(len(order) >= 2 for order in chunks.values()):
        return "the fake player never played two chunks of one reply: %s" % names
    for stem, order in chunks.items():
        if order != list(range(1, len(order) + 1)):
            return "chunks of %s played in the order %s" % (stem, order)
    return ""


# Two displays side by side, as x,y,width,height: Xvfb's one screen spans both, and the app is told
# the display list (Xvfb has a single output, so GDK cannot see two monitors of its own).
TWO_MONITORS = "0,0,1920,1080;1920,0,1280,720"


@contextlib.contextmanager
def virtual_display(two_monitors=False):
    """A private Xvfb for one run; DISPLAY is set while it lasts. With two_monitors its screen is
    wide enough for the two displays of TWO_MONITORS."""
    read_end, write_end = os.pipe()
    size = "3200x1080x24" if two_monitors else "1920x1080x24"
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size,
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reply:
        number = reply.readline().strip()  # written once the server accepts clients
    if not number.isdigit():
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start")
    before = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = ":" + number
    try:
        yield
    finally:
        if before is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = before
        server.terminate()
        server.wait()


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--script", required=True, action="append",
                    help="script files, joined in order into the body the app runs")
    ap.add_argument("--snapshot", default="")
    ap.add_argument("--prelude", default="", help="script run at document start in every page")
    ap.add_argument("--expect-status", type=int, default=0)
    ap.add_argument("--signal", type=int, default=0, help="SIGTERMs to send once the script runs")
    ap.add_argument("--signal-on-file", default="",
                    help="send one signal once the script has written this file in the app's HOME")
    ap.add_argument("--file-signal", default="TERM", choices=["TERM", "KILL"],
                    help="the signal --signal-on-file sends; KILL ends the app as a crash would")
    ap.add_argument("--tts-stopped", action="store_true",
                    help="the development speech server must end with the app")
    ap.add_argument("--timeout", type=int, default=1200,
                    help="the app's watchdog in seconds, for the page to load and again for the script from "
                         "its start; generous, as it should only end a broken run")
    ap.add_argument("--fake-player", action="store_true",
                    help="play through a fake player and check that each reply's chunks played in order")
    ap.add_argument("--failing-player", action="store_true",
                    help="a player that fails every file, as one without a sound server does (tries in HOME/played.log)")
    ap.add_argument("--picture", action="store_true",
                    help="put a picture in the temporary folder for the script (e2ePicture) and check that no "
                         "temporary image file of the app is left behind")
    ap.add_argument("--expect-log", action="append", default=[], help="a line the app must write to stderr")
    ap.add_argument("--expect-file", action="append", default=[],
                    help="a file the script must have left in HOME by the app's end (a step an early exit skips)")
    ap.add_argument("--window-size", help="the main window's size while the script runs, as WIDTHxHEIGHT")
    ap.add_argument("--dialog-answers", help="answers to the page's script dialogs in order: ok, cancel or ok:<typed text>, "
                                              "separated by |")
    ap.add_argument("--model-server", action="store_true",
                    help="run the fake local model server for the app (WISPS_MODEL_SERVER)")
    ap.add_argument("--expect-model-persona", default="",
                    help="with --model-server: some chat the server received must carry this text in its "
                         "system message and an earlier exchange of the conversation")
    ap.add_argument("--model-server-on-path", action="store_true",
                    help="a fake `ollama` on PATH and nothing at the model server's address: the app starts it")
    ap.add_argument("--chain-peers", action="store_true",
                    help="start the local chain peers and point the page at them (before any page script)")
    ap.add_argument("--expect-broadcasts", type=int, default=None,
                    help="with --chain-peers: how many broadcasts the peers must have received")
    ap.add_argument("--picks", action="store_true",
                    help="answer the open-file dialogs, in order, with a file that is not a picture, a 50 MB "
                         "picture and a real 64x64 picture")
    ap.add_argument("--bundle", default="",
                    help="lay out a bundle of this version in the private HOME and run the app from it, "
                         "with a working folder outside the repository")
    ap.add_argument("--update-to", default="",
                    help="serve a signed bundle of this version from the local update server (latest.json "
                         "chosen by HOME/update-mode: good, bad-signature or tampered)")
    ap.add_argument("--expect-bundle-version", default="",
                    help="with --bundle: the version the bundle must hold at the end, with no backups left")
    ap.add_argument("--hub-peer", action="store_true",
                    help="start a local network hub and a second owner's backend on it; point the app at the hub "
                         "and fail the run when the second owner's checks did not hold")
    ap.add_argument("--ipfs", action="store_true",
                    help="start the local IPFS and pinning stand-in and name it to the app (WISPS_PINATA_API)")
    ap.add_argument("--file-choice", default="",
                    help="a path below HOME that answers every file dialog of the run (they cannot be clicked here)")
    ap.add_argument("--fresh-data-runs", type=int, default=1,
                    help="run the app this many times one after another, each with a fresh data folder and the "
                         "same HOME (the script tells the runs apart by files it leaves in HOME)")
    ap.add_argument("--restarts", type=int, default=0,
                    help="times the app restarts itself; each new run shares the standard error pipe")
    # voices: WebKit's generated microphone in place of a real one
    ap.add_argument("--mock-capture", action="store_true", help="record from WebKit's mock capture devices")
    ap.add_argument("--two-monitors", action="store_true",
                    help="a virtual display of two monitors: 1920x1080 at (0, 0), 1280x720 at (1920, 0)")
    args = ap.parse_args()
    with virtual_display(args.two_monitors):
        status, crashed = attempt(args)
        if status != 0 and crashed:
            print("[E2E] the page's web process crashed inside WebKit; running once more", file=sys.stderr)
            status, _ = attempt(args)
    return status


def attempt(args):
    """One run from a fresh HOME: its status, and whether a page's web process crashed in it."""
    crashed = threading.Event()
    with tempfile.TemporaryDirectory(prefix="wisps-e2e-") as home:
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "WISPS_DATA_DIR": os.path.join(home, "data"),
            "NO_AT_BRIDGE": "1",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
            "WISPS_SELF_TEST": os.path.join(home, "self-test.js"),
            "WISPS_SELF_TEST_TIMEOUT": str(args.timeout),
        })
        picture = ""
        if args.picture:
            for folder in ("tmp", "run"):
                os.makedirs(os.path.join(home, folder), mode=0o700)
            env["TMPDIR"] = os.path.join(home, "tmp")
            env["XDG_RUNTIME_DIR"] = os.path.join(home, "run")
            picture = os.path.join(home, "tmp", "e2e-picture.png")
            with open(picture, "wb") as f:
                f.write(tiny_png())
        if args.picks:
            env["WISPS_SELF_TEST_PICKS"] = write_picks(home)
        with open(env["WISPS_SELF_TEST"], "w", encoding="utf-8") as body:
            body.write(f"const e2ePicture = {json.dumps(picture)};\n")
            budget_ms = max(args.timeout - SCRIPT_MARGIN_S, args.timeout // 2) * 1000
            body.write(f"const selfTestBudgetMs = {budget_ms};\n")
            body.write(f"const selfTestWaitMs = {min(WAIT_BUDGET_S * 1000, budget_ms)};\n")
            for script in [os.path.join(HERE, "helpers.js"), *args.script]:
                with open(script, encoding="utf-8") as part:
                    body.write(part.read() + "\n")
        model_server = None
        if args.model_server:
            import fake_model_server
            model_server, env["WISPS_MODEL_SERVER"] = fake_model_server.start()
            # A stalled pull must fail while the script still waits for it.
            env["WISPS_MODEL_SERVER_STALL_SECONDS"] = "6"
        if args.model_server_on_path:
            bin_dir = os.path.join(home, "bin")
            os.makedirs(bin_dir)
            program = os.path.join(bin_dir, "ollama")
            with open(program, "w", encoding="utf-8") as f:
                f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (sys.executable, os.path.join(HERE, "fake_model_server.py")))
            os.chmod(program, 0o755)
            env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
            env["WISPS_MODEL_SERVER"] = "http://127.0.0.1:%d" % free_port()
        if args.window_size:
            env["WISPS_SELF_TEST_WINDOW_SIZE"] = args.window_size
        if args.dialog_answers:
            env["WISPS_SELF_TEST_DIALOG_ANSWERS"] = args.dialog_answers
        if args.file_choice:
            env["WISPS_SELF_TEST_FILE_CHOICE"] = os.path.join(home, args.file_choice)
        ipfs = None
        if args.ipfs:
            ipfs = start_ipfs(home)
            env["WISPS_PINATA_API"] = env["WISPS_IPFS_GATEWAY"] = ipfs.base_url
        peers = None
        prelude = ""
        if args.chain_peers:
            peers, prelude = start_chain_peers(home)
            env["WISPS_ELECTRUM"] = peers.electrum_url
        hub = peer = None
        if args.hub_peer:
            hub, peer, hub_prelude = start_hub_and_peer(home)
            prelude += hub_prelude
            env["WISPS_HUB"] = hub.http_url
            env["WISPS_HUB_LINK_SECONDS"] = HUB_LINK_SECONDS
        played_log = os.path.join(home, "played.log")
        if args.fake_player:
            env["WISPS_AUDIO_PLAYER"] = shlex.join([sys.executable, os.path.join(HERE, "fake_player.py"), played_log])
        if args.failing_player:
            env["WISPS_AUDIO_PLAYER"] = shlex.join([sys.executable, os.path.join(HERE, "fake_player.py"), "--fail", played_log])
        if args.mock_capture:
            env["WISPS_MOCK_CAPTURE_DEVICES"] = "1"
        if args.two_monitors:
            env["WISPS_SELF_TEST_DISPLAYS"] = TWO_MONITORS
        if args.prelude:
            with open(args.prelude, encoding="utf-8") as f:
                prelude += f.read()
        if prelude:
            env["WISPS_SELF_TEST_PRELUDE"] = os.path.join(home, "prelude.js")
            with open(env["WISPS_SELF_TEST_PRELUDE"], "w", encoding="utf-8") as f:
                f.write(prelude)
        updates = None
        app, app_cwd = args.app, HERE
        if args.bundle:
            app = make_bundle(args.app, os.path.join(home, "bundle"), args.bundle)
            app_cwd = home
        if args.update_to:
            updates = start_update_server(args, home, env)
        try:
            status = 0
            for run in range(args.fresh_data_runs):
                if run > 0:
                    env["WISPS_DATA_DIR"] = os.path.join(home, "data-%d" % (run + 1))
                status = run_app(args, env, home, app, app_cwd, crashed)
                if status != 0:
                    break
        finally:
            if updates is not None:
                updates.stdin.close()
                updates.wait(END_MARGIN_S)
            if ipfs is not None:
                ipfs.stdin.close()
                ipfs.wait(END_MARGIN_S)
            if model_server:
                model_server.shutdown_all()
                persona_missing = args.expect_model_persona and not any(
                    persona_heard(chat, args.expect_model_persona) for chat in model_server.chats)
            if peers is not None:
                peers.stdin.close()
                peers.wait(END_MARGIN_S)
            peer_status = None
            if peer is not None:
                peer.stdin.close()
                peer_status = peer.wait(END_MARGIN_S)
            if hub is not None:
                hub.stdin.close()
                hub.wait(END_MARGIN_S)
        if status != 0:
            return status, crashed.is_set()
        if model_server and persona_missing:
            print("the model server was never asked with the persona and the conversation: %s"
                  % json.dumps(model_server.chats)[:2000], file=sys.stderr)
            return 1, False
        if peer_status not in (None, 0):
            print("the second owner's checks did not hold (see its [PEER] lines)", file=sys.stderr)
            return 1, False
        if args.expect_bundle_version:
            problem = bundle_problem(os.path.join(home, "bundle"), args.expect_bundle_version)
            if problem:
                print(problem, file=sys.stderr)
                return 1, False
        if args.expect_broadcasts is not None:
            try:
                with open(os.path.join(home, "broadcasts.jsonl"), encoding="utf-8") as f:
                    received = sum(1 for _ in f)
            except OSError:
                received = 0
            if received != args.expect_broadcasts:
                print(f"the chain peers received {received} broadcasts, expected {args.expect_broadcasts}",
                      file=sys.stderr)
                return 1, False
        return 0, False


REPO = os.path.dirname(os.path.dirname(HERE))


def persona_heard(chat, persona):
    """Whether a chat request carried the persona as its system message and an earlier exchange."""
    messages = chat.get("messages") if isinstance(chat, dict) else None
    if not isinstance(messages, list) or not messages or not all(isinstance(m, dict) for m in messages):
        return False
    return (messages[0].get("role") == "system" and persona in str(messages[0].get("content"))
            and any(m.get("role") == "assistant" for m in messages))


def make_bundle(app, folder, version):
    """A bundle of the built app in `folder`; the path of its executable."""
    subprocess.run([os.path.join(REPO, "scripts", "make_bundle.sh"), app, folder, version], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, "Wisps")


class MinisignTool:
    """A key of the real minisign tool, made without a password in `folder`; signs as releases
    are signed."""

    def __init__(self, folder):
        os.makedirs(folder)
        self.folder = folder
        self.public = os.path.join(folder, "key.pub")
        self.secret = os.path.join(folder, "key.sec")
        subprocess.run(["minisign", "-G", "-W", "-p", self.public, "-s", self.secret], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    def public_key_setting(self):
        with open(self.public, "rb") as f:
            return base64.b64encode(f.read()).decode()

    def sign_b64(self, data, trusted_comment):
        path = os.path.join(self.folder, "data")
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["minisign", "-S", "-s", self.secret, "-m", path, "-x", path + ".minisig", "-t", trusted_comment],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(path + ".minisig", "rb") as f:
            return base64.b64encode(f.read()).decode()


# A version below any bundle the tests start from.
OLDER_VERSION = "0.0.1"


def start_update_server(args, home, env):
    """The local update server with a bundle of --update-to signed by the real minisign tool, and
    what the app must refuse: a copy signed with a stranger's key, a tampered copy, a genuine
    archive signed as an older version but offered as --update-to, and one honestly offered as
    that older version. The app is pointed at it and trusts the tool's key only."""
    sys.path.insert(0, os.path.join(REPO, "backend"))
    import update_server
    root = os.path.join(home, "update-root")
    os.makedirs(root)
    next_bundle = make_bundle(args.app, os.path.join(home, "next-bundle"), args.update_to)
    data = update_server.bundle_archive_from_folder(os.path.dirname(next_bundle))
    key, stranger = MinisignTool(os.path.join(home, "minisign")), update_server.SigningKey()
    name = "wisps-bundle-%s.tar.gz" % args.update_to
    with open(os.path.join(root, name), "wb") as f:
        f.write(data)
    tampered = bytearray(data)
    tampered[len(tampered) // 2] ^= 0xFF
    with open(os.path.join(root, "tampered-" + name), "wb") as f:
        f.write(bytes(tampered))
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    server = subprocess.Popen([python, "-m", "update_server", "--root", root, "--mode-file",
                               os.path.join(home, "update-mode"), "--until-stdin-closes"],
                              cwd=os.path.join(REPO, "backend"), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = server.stdout.readline().split()
    if len(ready) != 2 or ready[0] != "READY":
        raise RuntimeError("the update server did not start")
    url = ready[1]
    manifests = {
        "good": update_server.heavy_manifest(args.update_to, url + "/" + name, data, key),
        "bad-signature": update_server.heavy_manifest(args.update_to, url + "/" + name, data, stranger),
        # The manifest's digest is the genuine archive's; the bytes served are not.
        "tampered": update_server.heavy_manifest(args.update_to, url + "/tampered-" + name, data, key),
        "replay": update_server.heavy_manifest(args.update_to, url + "/" + name, data, key, signed_version=OLDER_VERSION),
        "older": update_server.heavy_manifest(OLDER_VERSION, url + "/" + name, data, key),
    }
    for mode, manifest in manifests.items():
        with open(os.path.join(root, "latest-%s.json" % mode), "w", encoding="utf-8") as f:
            json.dump(manifest, f)
    env["WISPS_UPDATE_ENDPOINTS"] = url + "/latest.json"
    env["WISPS_UPDATE_PUBKEY"] = key.public_key_setting()
    return server


def bundle_problem(folder, version):
    """What is wrong with the bundle at the end: another version, or backups left behind."""
    with open(os.path.join(folder, "wisps-backend", "VERSION"), encoding="utf-8") as f:
        found = f.read().strip()
    if found != version:
        return "the bundle holds version %s, expected %s" % (found, version)
    left = [name for name in os.listdir(folder) if name.endswith(".old")]
    return "backups left in the bundle: %s" % left if left else ""
def start_ipfs(home):
    """The loopback IPFS gateway and pinning stand-in on a free port, its content kept in HOME."""
    backend = os.path.join(os.path.dirname(os.path.dirname(HERE)), "backend")
    node = subprocess.Popen([sys.executable, "-m", "ipfs_node", "--store", os.path.join(home, "ipfs-store"),
                             "--until-stdin-closes"], cwd=backend, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = node.stdout.readline().split()
    if len(ready) != 2 or ready[0] != "READY":
        raise RuntimeError("the IPFS stand-in did not start")
    node.base_url = ready[1]
    return node


def start_chain_peers(home):
    """The local Electrum server and explorer, and a prelude that points the page at them."""
    backend = os.path.join(os.path.dirname(os.path.dirname(HERE)), "backend")
    # Debian's python3-websockets belongs to the system's interpreter.
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    peers = subprocess.Popen([python, "-m", "chain_peers", "--log", os.path.join(home, "broadcasts.jsonl"),
                              "--mode-file", os.path.join(home, "chain-mode"), "--until-stdin-closes"],
                             cwd=backend, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = peers.stdout.readline().split()
    if len(ready) != 3 or ready[0] != "READY":
        raise RuntimeError("the chain peers did not start")
    settings = {"electrum": [ready[1]], "explorer": ready[2]}
    peers.electrum_url = ready[1]  # the backend asks the same server
    prelude = ("try { localStorage.setItem('wisps.chain-settings', %s); } catch (e) {}\n"
               % json.dumps(json.dumps(settings)))
    return peers, prelude


# Both owners' backends look at the hub this often: an acceptance reaches the other side soon.
HUB_LINK_SECONDS = "2"


def start_hub_and_peer(home):
    """The local hub (with its test hooks), the second owner's backend on it, and a prelude that
    points the page at the hub and its registry."""
    backend = os.path.join(os.path.dirname(os.path.dirname(HERE)), "backend")
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    hub = subprocess.Popen([python, "-m", "hub_stand_in", "--test-hooks", "--until-stdin-closes"],
                           cwd=backend, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    ready = hub.stdout.readline().split()
    if len(ready) != 3 or ready[0] != "READY":
        raise RuntimeError("the hub did not start")
    hub.http_url = ready[1]
    peer_dir = os.path.join(home, "peer-data")
    os.makedirs(peer_dir, mode=0o700)
    peer = subprocess.Popen([python, os.path.join(HERE, "hub_peer.py"), "--hub", ready[1], "--hub-ws", ready[2],
                             "--data-dir", peer_dir], stdin=subprocess.PIPE, text=True,
                            env=dict(os.environ, WISPS_HUB_LINK_SECONDS=HUB_LINK_SECONDS))
    settings = {"hub": ready[1], "hubWs": ready[2],
                "registry": ready[1] + "/.well-known/bitcoin-cash-metadata-registry.json"}
    prelude = ("try { localStorage.setItem('wisps.network-settings', %s); } catch (e) {}\n"
               % json.dumps(json.dumps(settings)))
    return hub, peer, prelude


def run_app(args, env, home, app, cwd, crashed):
    """Runs the app to its end and checks how it ended: 0 when it ended as expected, else 1."""
    if args.snapshot:
        os.makedirs(os.path.dirname(os.path.abspath(args.snapshot)), exist_ok=True)
        env["WISPS_SELF_TEST_SNAPSHOT"] = os.path.abspath(args.snapshot)
        if os.path.exists(args.snapshot):
            os.remove(args.snapshot)

    proc = subprocess.Popen([app], env=env, stderr=subprocess.PIPE, text=True, errors="replace",
                            cwd=cwd, process_group=0)
    running = threading.Event()
    seen = []
    runs = []  # one entry per "[SELF-TEST] running", the restarted app's included
    failures = []

    def pump() -> None:
        for line in proc.stderr:
            sys.stderr.write(line)
            seen.append(line.rstrip("\n"))
            if line.startswith("[SELF-TEST] running"):
                runs.append(line)
                running.set()
            elif line.startswith("[SELF-TEST] failed") or line.startswith("[SELF-TEST] timed out"):
                failures.append(line)
            elif line.startswith("[SHELL] the page of window") and "(crashed)" in line:
                # The script's page is gone with its state: end the run now rather than at the watchdog.
                crashed.set()
                with contextlib.suppress(OSError):
                    os.killpg(proc.pid, signal.SIGKILL)

    reader = threading.Thread(target=pump, daemon=True)
    reader.start()
    tts_pid = None
    if args.tts_stopped:
        tts_pid = tts_server_record(env["WISPS_DATA_DIR"], proc, app_limit(args))
        if tts_pid is not None:
            with open(os.path.join(home, "tts-seen"), "w", encoding="utf-8") as f:
                f.write(str(tts_pid))
    if args.signal:
        if not running.wait(app_limit(args)):
            proc.kill()
            print("the self-test script never started", file=sys.stderr)
            return 1
        for _ in range(args.signal):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
    if args.signal_on_file:
        marker = os.path.join(home, args.signal_on_file)
        deadline = time.monotonic() + app_limit(args)
        while not os.path.exists(marker) and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if proc.poll() is None:
            proc.send_signal(signal.SIGKILL if args.file_signal == "KILL" else signal.SIGTERM)
    try:
        status = proc.wait(app_limit(args))
    except subprocess.TimeoutExpired:
        proc.kill()
        print("the app did not end", file=sys.stderr)
        return 1
    # A restarted app keeps the pipe open until it ends too.
    reader.join(app_limit(args))
    left = processes_left(proc.pid, args.timeout)
    if not left and args.picture:
        left = temporary_images_left(home)
    if not left and args.fake_player:
        left = played_out_of_order(os.path.join(home, "played.log"), os.path.join(env["WISPS_DATA_DIR"], "audio"))
    if not left and args.tts_stopped:
        left = tts_server_left(tts_pid, args.timeout)
    if left:
        print(left, file=sys.stderr)
        return 1

    if args.restarts:
        if reader.is_alive():
            print("the restarted app did not end", file=sys.stderr)
            return 1
        if len(runs) != args.restarts + 1 or failures:
            print(f"{len(runs)} runs, expected {args.restarts + 1}; failures: {failures}", file=sys.stderr)
            return 1

    if status != args.expect_status:
        print(f"exit status {status}, expected {args.expect_status}", file=sys.stderr)
        return 1
    for expected in args.expect_log:
        if expected not in seen:
            print(f"the app never wrote: {expected}", file=sys.stderr)
            return 1
    for name in args.expect_file:
        if not os.path.exists(os.path.join(home, name)):
            print(f"the script never reached the step that leaves HOME/{name}", file=sys.stderr)
            return 1
    if args.snapshot and not os.path.exists(args.snapshot):
        print(f"no snapshot at {args.snapshot}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
