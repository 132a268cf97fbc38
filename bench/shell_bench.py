#!/usr/bin/env python3
"""Start-up, idle and invoke figures of the real app under a virtual display.

Usage: shell_bench.py BUILD_DIR [RUNS]. Measured side by side in one run:
  - the floor: exec to the first draw of a bare GTK window (bench/bare_window.c), each run just
    before one of RUNS starts of the app with the invoke round trips of invoke_bench.js, and of 10
    more starts to the sign-in screen: exec to the splash's first paint (judged by the median of
    the pairs' ratios) and to the main page loaded (medians);
  - one start watched on screen (screen_probe): any light frame, and whether the first frame with
    anything in it already shows the splash's content;
  - one start left on the sign-in screen, and one each signed in to an account with one wisp and
    with 200 (made beforehand through the stand-in): PSS and processor use of every process (the
    app, its WebKit processes, the backend), 10 s after the screen showed and over the 10 s around
    that moment; beside them the floor: the same for a bare web view (bench/bare_webview.c);
  - in both, the Dashboard: from the signed-in frame's first showing to every card built and the
    balances answered;
  - in the run with one wisp, afterwards: chat Enter to the first text of the canned reply, beside
    the same turn sent straight to a backend of the bench's own.
Prints the figures and writes them to BUILD_DIR/bench-results/shell.json for report.py.
Every process a run starts is stopped when it ends (each app runs in its own session).
"""
import collections
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
BENCH_USER, BENCH_PASSWORD = "bench-idler", "Bench-Password-42!"
CHAT_TURNS = 7
CLK_TCK = os.sysconf("SC_CLK_TCK")


SELF_TEST_TIMEOUT_S = 300


def app_env(home: str, script: str) -> dict:
    return dict(os.environ, HOME=home, WISPS_DATA_DIR=os.path.join(home, "data"), NO_AT_BRIDGE="1",
                DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", WISPS_STARTUP_TIMINGS="1",
                WISPS_BENCH_ECHO="1", WISPS_SELF_TEST=script, WISPS_SELF_TEST_TIMEOUT=str(SELF_TEST_TIMEOUT_S))


def stop_session(proc: subprocess.Popen) -> None:
    """Stops whatever the run left behind in its session (helper servers outlive the app)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            return
        time.sleep(0.3)


def self_test_result(out: str):
    for line in out.splitlines():
        if line.startswith("[SELF-TEST] result: "):
            return json.loads(line[len("[SELF-TEST] result: "):])
    return None


def timed_marks(argv: list, env: dict) -> tuple:
    """Runs a program; ms from exec to each "[STARTUP] <what> ..." line, and its stdout."""
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)
    marks = {}
    try:
        for line in proc.stderr:
            if line.startswith("[STARTUP] "):
                what = line[len("[STARTUP] "):].rsplit(" ", 2)[0]
                marks.setdefault(what, (time.monotonic() - t0) * 1000)
        out, _ = proc.communicate()
    finally:
        stop_session(proc)
    return proc.returncode, marks, out


def floor_run(build: str) -> float:
    code, marks, _ = timed_marks([os.path.join(build, "bare_window")], dict(os.environ))
    if code != 0 or "bare window drawn" not in marks:
        raise SystemExit(f"the bare window run failed (status {code})")
    return marks["bare window drawn"]


def app_run(app: str) -> dict:
    with tempfile.TemporaryDirectory(prefix="wisps-bench-") as home:
        code, marks, out = timed_marks([app], app_env(home, os.path.join(HERE, "invoke_bench.js")))
        result = self_test_result(out)
        if code != 0 or result is None:
            raise SystemExit(f"benchmark run failed (status {code})")
        return {"splash_ms": marks.get("splash painted"), "main_ms": marks.get("main page loaded"), **result}


STARTUP_PAIRS = 10
# What invoke_bench.js measures: each figure of ours beside its bare floor.
INVOKE_PAIRS = [("invoke_us", "bare_us"), ("invoke64_us", "bare64_us"), ("invoke_100b_us", "bare_100b_us"),
                ("invoke_64k_us", "bare_64k_us"), ("invoke_1m_us", "bare_1m_us"), ("row_us", "bare_row_us")]


def startup_run(app: str) -> dict:
    """One start to the sign-in screen: exec to the splash's first paint and to the main page loaded."""
    with tempfile.TemporaryDirectory(prefix="wisps-bench-") as home:
        code, marks, out = timed_marks([app], app_env(home, script_file(home, 0)))
        if code != 0 or self_test_result(out) is None:
            raise SystemExit(f"benchmark run failed (status {code})")
        return {"splash_ms": marks.get("splash painted"), "main_ms": marks.get("main page loaded")}


def script_file(home: str, idle_ms: int, name: str = "idle_signin.js", **values) -> str:
    """The bench script `name` with IDLE_MS and the other upper-case names filled in. A script that
    signs in gets the end-to-end tests' helpers (find, type, click, wait) first."""
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        text = f.read()
    for key, value in dict(values, IDLE_MS=idle_ms).items():
        text = text.replace(key, json.dumps(value))
    if name != "idle_signin.js":
        with open(os.path.join(REPO, "tests", "e2e", "helpers.js"), encoding="utf-8") as f:
            text = f"const selfTestBudgetMs = {(SELF_TEST_TIMEOUT_S - 10) * 1000};\n" + f.read() + "\n" + text
    path = os.path.join(home, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def seed_account(data_dir: str, wisps: int) -> None:
    """The bench's account with `wisps` wisps, made through a stand-in of its own in server mode
    (the creation command waits 5 s between wisps; the backend does not)."""
    env = dict(os.environ, WISPS_DATA_DIR=data_dir)
    proc = subprocess.Popen([sys.executable, os.path.join(REPO, "gui_bridge.py"), "server"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=REPO)
    secrets = {"password": BENCH_PASSWORD}

    def send(rid, command, args):
        proc.stdin.write((json.dumps({"args": args, "command": command, "id": rid, "secrets": secrets}) + "\n").encode())
        proc.stdin.flush()

    def answers(count):
        got = {}
        while len(got) < count:
            raw = proc.stdout.readline()
            if not raw:
                raise SystemExit("the stand-in ended while the bench's account was made")
            line = json.loads(raw)
            if "id" in line and "stream" not in line:
                if "result" not in line:
                    raise SystemExit(f"the stand-in refused to make the bench's account: {line}")
                got[line["id"]] = line["result"]
        return got

    try:
        proc.stdout.readline()  # ready
        send("account", "create-user-account", [BENCH_USER])
        if not answers(1)["account"].get("success"):
            raise SystemExit("the bench's account was not made")
        for i in range(wisps):
            send(f"w{i}", "create-wisp", [BENCH_USER, "--name", f"Idler {i}", "--genesis-prompt", f"You are Idler {i}.",
                                          "--ai-provider", "openai", "--ai-model", "gpt-4o", "--voice-model", "",
                                          "--owner-pubkey", "", "--encrypt-genesis", "false",
                                          "--favorite-color", "#33aaff"])
        answers(wisps)
    finally:
        proc.stdin.close()
        proc.wait()


# ---- the screen, watched while the app starts ----

def screen_run(build: str) -> dict:
    with tempfile.TemporaryDirectory(prefix="wisps-bench-") as home:
        env = app_env(home, script_file(home, 1000))
        argv = [os.path.join(build, "screen_probe"), "--every", "40", "--for", "60000", "--",
                os.path.join(build, "Wisps")]
        proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                start_new_session=True)
        try:
            out, _ = proc.communicate()
        finally:
            stop_session(proc)
    grabs = []
    for line in out.splitlines():
        if line.startswith("grab "):
            ms, light, painted = line.split()[1:4]
            grabs.append((int(ms), float(light.split("=")[1]), float(painted.split("=")[1])))
    if not grabs:
        raise SystemExit("the screen watch saw nothing")
    # A light frame: over 2 % of the screen light (a white or light-grey box; text is far less).
    light = [g for g in grabs if g[1] > 0.02]
    first = next((g for g in grabs if g[2] > 0), None)
    # The splash's content (banner and caption) covers ~1.9 % of a 1920x1080 screen; an empty
    # dark window would show as (almost) nothing.
    return {"light_frames": len(light), "first_light_ms": light[0][0] if light else None,
            "first_frame_ms": first[0] if first else None, "first_frame_painted": first[2] if first else 0.0,
            "first_frame_light": first[1] if first else 0.0, "grabs": len(grabs)}


# ---- idle cost on the sign-in screen ----

def tree(root: int) -> list:
    children = collections.defaultdict(list)
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    children[int(f.read().rsplit(")", 1)[1].split()[1])].append(int(name))
            except OSError:
                pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo += children.get(pid, [])
    return out


def describe(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmd = f.read().split(b"\0")
        name = os.path.basename(cmd[0].decode(errors="replace"))
        if name.startswith("python"):
            script = next((a.decode() for a in cmd[1:] if not a.startswith(b"-")), "")
            if b"-m" in cmd:
                script = cmd[cmd.index(b"-m") + 1].decode()
            name = os.path.basename(script) or name
        return name
    except OSError:
        return "?"


def cpu_ticks(pid: int):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return None


def mapped_files(pid: int) -> set:
    try:
        with open(f"/proc/{pid}/maps") as f:
            return {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6
                    and line.split(None, 5)[5].startswith("/")}
    except OSError:
        return set()


def memory(pids: list) -> dict:
    """PSS per process, and an estimate of it on a quiet machine.

    PSS divides each shared page by the processes that map it, so on a shared machine it falls
    as other copies of the app (other users' WebKit processes) start. The estimate keeps our own
    and the system's sharers and leaves out processes of other WebKit programs: a file's shared
    pages count as Shared / (processes mapping that file, not counting other WebKit programs)."""
    ours = set(pids)
    others = collections.Counter()
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) not in ours:
            files = mapped_files(int(name))
            if not any("libwebkit2gtk" in f for f in files):
                others.update(files)
    ours_files = collections.Counter()
    per_pid = {}
    for pid in pids:
        rows, current = [], None
        try:
            with open(f"/proc/{pid}/smaps") as f:
                for line in f:
                    parts = line.split()
                    if "-" in parts[0] and len(parts) >= 5 and ":" in parts[3]:
                        current = [parts[5] if len(parts) > 5 and parts[5].startswith("/") else None, 0, 0, 0]
                        rows.append(current)
                    elif parts[0] in ("Private_Clean:", "Private_Dirty:"):
                        current[1] += int(parts[1])
                    elif parts[0] in ("Shared_Clean:", "Shared_Dirty:"):
                        current[2] += int(parts[1])
                    elif parts[0] == "Pss:":
                        current[3] += int(parts[1])
        except OSError:
            continue
        per_pid[pid] = rows
        ours_files.update({r[0] for r in rows if r[0]})
    out = {}
    for pid, rows in per_pid.items():
        pss = sum(r[3] for r in rows)
        quiet = sum(r[1] + r[2] / (ours_files[r[0]] + others[r[0]]) if r[0] else r[3] for r in rows)
        out[pid] = (pss / 1024, quiet / 1024)
    return out


def idle_run(app: str, seeded: str = None, wisps: int = 0, chat_turns: int = 0, settle_s: float = 10.0,
             window_s: float = 10.0) -> dict:
    """On the sign-in screen, or (with `seeded`, a data folder holding the bench's account with
    `wisps` wisps) signed in to it."""
    with tempfile.TemporaryDirectory(prefix="wisps-bench-") as home:
        sit_ms = int((settle_s + window_s / 2 + 3) * 1000)
        if seeded:
            shutil.copytree(seeded, os.path.join(home, "data"))
            script = script_file(home, sit_ms, "signed_in.js", BENCH_USER=BENCH_USER, BENCH_PASSWORD=BENCH_PASSWORD, WISP_COUNT=wisps,
                                 CHAT_TURNS=chat_turns)
        else:
            script = script_file(home, sit_ms)
        env = app_env(home, script)
        proc = subprocess.Popen([app], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                start_new_session=True)
        samples = []    # (wall time, {pid: ticks}) every half second
        snapshots = []  # (wall time, memory, names) every second; the one nearest the moment is kept
        try:
            while proc.poll() is None:
                now = time.time()
                pids = tree(proc.pid)
                samples.append((now, {p: cpu_ticks(p) for p in pids}))
                if len(samples) % 2 == 0:
                    snapshots.append((now, memory(pids), {p: describe(p) for p in pids}))
                time.sleep(max(0.0, now + 0.5 - time.time()))
            out, _ = proc.communicate()
        finally:
            stop_session(proc)
    result = self_test_result(out)
    if proc.returncode != 0 or result is None:
        raise SystemExit(f"the idle run failed (status {proc.returncode}){' signed in' if seeded else ''}")
    signin = result["signin_epoch_ms"] / 1000
    at = signin + settle_s
    when, mem, names = min(snapshots, key=lambda s: abs(s[0] - at))
    # Processor use over the window centred on that moment.
    start = min(samples, key=lambda s: abs(s[0] - (at - window_s / 2)))
    end = min(samples, key=lambda s: abs(s[0] - (at + window_s / 2)))
    seconds = end[0] - start[0]
    procs = []
    for pid, (pss, quiet) in mem.items():
        before, after = start[1].get(pid), end[1].get(pid)
        cpu = (after - before) / CLK_TCK / seconds * 100 if before is not None and after is not None and seconds > 0 else 0.0
        procs.append({"pid": pid, "name": names.get(pid, "?"), "pss_mb": pss, "quiet_pss_mb": quiet, "cpu_pct": cpu})
    return {"after_signin_s": when - signin, "window_s": seconds, "processes": procs,
            **{k: v for k, v in result.items() if k.startswith("chat_") or k == "dashboard_ms"}}


def idle_floor_run(build: str, settle_s: float = 10.0, window_s: float = 10.0) -> dict:
    """The same measurement on bench/bare_webview: what one WebKit view costs with nothing of the
    app (its caret blinks, as the sign-in screen's does); and exec to its page loaded."""
    t0 = time.monotonic()
    proc = subprocess.Popen([os.path.join(build, "bare_webview")], env=dict(os.environ, NO_AT_BRIDGE="1"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        for line in proc.stderr:
            if line.startswith("[STARTUP] bare view loaded"):
                loaded_ms = (time.monotonic() - t0) * 1000
                break
        else:
            raise SystemExit(f"the bare web view run failed (status {proc.wait()})")
        time.sleep(settle_s - window_s / 2)
        pids = tree(proc.pid)
        before, start = {p: cpu_ticks(p) for p in pids}, time.time()
        time.sleep(window_s / 2)
        mem = memory(pids)
        names = {p: describe(p) for p in pids}
        time.sleep(window_s / 2)
        after, seconds = {p: cpu_ticks(p) for p in pids}, time.time() - start
    finally:
        stop_session(proc)

    def cpu(p):
        if before.get(p) is None or after.get(p) is None:
            return 0.0
        return (after[p] - before[p]) / CLK_TCK / seconds * 100
    return {"loaded_ms": loaded_ms,
            "processes": [{"pid": p, "name": names.get(p, "?"), "pss_mb": pss, "quiet_pss_mb": quiet, "cpu_pct": cpu(p)}
                          for p, (pss, quiet) in mem.items()]}


def print_processes(title: str, procs: list) -> None:
    print(title)
    for p in sorted(procs, key=lambda p: -p["quiet_pss_mb"]):
        print(f"  {p['name']:<24} PSS {p['pss_mb']:6.1f} MB (quiet machine ~{p['quiet_pss_mb']:6.1f} MB)  "
              f"processor {p.get('cpu_pct', 0.0):5.1f} %")
    print(f"  {'sum':<24} PSS {sum(p['pss_mb'] for p in procs):6.1f} MB "
          f"(quiet machine ~{sum(p['quiet_pss_mb'] for p in procs):6.1f} MB)  "
          f"processor {sum(p.get('cpu_pct', 0.0) for p in procs):5.1f} %")


def main() -> int:
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if "DISPLAY" not in os.environ:
        return subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
    app = os.path.join(build, "Wisps")
    floors, samples = [], []
    for _ in range(runs):  # alternating, so both see the same load
        floors.append(floor_run(build))
        samples.append(app_run(app))
    # More starts, each right after a bare window's: the toolkit's own start varies by tens of ms from
    # one start to the next on both sides, so the splash is judged by the median of the pairs' ratios.
    for i in range(STARTUP_PAIRS):  # which of the two goes first alternates, as what ran before matters
        if i % 2:
            samples.append(startup_run(app))
            floors.append(floor_run(build))
        else:
            floors.append(floor_run(build))
            samples.append(startup_run(app))
    med = {k: statistics.median(s[k] for s in samples if s.get(k) is not None) for k in samples[0]}
    med["splash_ratio"] = statistics.median(s["splash_ms"] / f for s, f in zip(samples, floors) if s.get("splash_ms"))
    # Each run measured both sides of a figure side by side: judged by the median of the runs'
    # ratios, not by the ratio of two medians that may come from different runs.
    for ours, bare in INVOKE_PAIRS:
        ratios = [s[ours] / s[bare] for s in samples if s.get(ours) and s.get(bare)]
        if ratios:
            med[ours + "_ratio"] = statistics.median(ratios)
    floor = statistics.median(floors)
    print(f"start-up (median of {len(floors)}): bare GTK window drawn {floor:.0f} ms, splash painted {med['splash_ms']:.0f} ms "
          f"(pairs' median {med['splash_ratio']:.2f}x), main page loaded {med['main_ms']:.0f} ms")
    print(f"invoke, one in flight: {med['invoke_us']:.1f} us vs bare handler {med['bare_us']:.1f} us "
          f"-> ratio {med['invoke_us'] / med['bare_us']:.2f}")
    print(f"invoke, 64 in flight:  {med['invoke64_us']:.1f} us vs bare handler {med['bare64_us']:.1f} us "
          f"-> ratio {med['invoke64_us'] / med['bare64_us']:.2f}")
    for size in ("100b", "64k", "1m"):
        a, b = med[f"invoke_{size}_us"], med[f"bare_{size}_us"]
        print(f"payload {size:>4} round trip: {a:.1f} us vs bare handler {b:.1f} us -> ratio {a / b:.2f}")

    screen = screen_run(build)
    print(f"screen: {screen['light_frames']} light frame(s) in {screen['grabs']} grabs; first frame with anything "
          f"at {screen['first_frame_ms']} ms covers {screen['first_frame_painted'] * 100:.2f} % of the screen")

    idle = idle_run(app)
    print_processes(f"idle on the sign-in screen ({idle['after_signin_s']:.1f} s after it showed; processor over "
                    f"{idle['window_s']:.1f} s):", idle["processes"])
    floor_idle = idle_floor_run(build)
    print_processes(f"the same for a bare web view (bench/bare_webview.c, nothing of the app; loaded "
                    f"{floor_idle['loaded_ms']:.0f} ms from exec):", floor_idle["processes"])
    signed_in = {}
    with tempfile.TemporaryDirectory(prefix="wisps-bench-seed-") as seeds:
        for wisps in (1, 200):
            seeded = os.path.join(seeds, f"data-{wisps}")
            seed_account(seeded, wisps)
            run = idle_run(app, seeded, wisps, CHAT_TURNS if wisps == 1 else 0)
            signed_in[str(wisps)] = run
            print_processes(f"idle signed in with {wisps} wisp(s) ({run['after_signin_s']:.1f} s after the roster "
                            f"showed; processor over {run['window_s']:.1f} s; the Dashboard's cards and balances "
                            f"{run['dashboard_ms']:.0f} ms after the frame showed):", run["processes"])
    chat = signed_in["1"]
    print(f"chat Enter to first text (median of {CHAT_TURNS}): {chat['chat_enter_ms']:.0f} ms; the same turn straight "
          f"to the stand-in: {chat['chat_backend_ms']:.0f} ms")

    os.makedirs(os.path.join(build, "bench-results"), exist_ok=True)
    with open(os.path.join(build, "bench-results", "shell.json"), "w", encoding="utf-8") as f:
        json.dump({"runs": runs, "floor_ms": floor, "floors_ms": floors, "startup": med, "screen": screen,
                   "idle": idle, "idle_floor": floor_idle, "signed_in": signed_in, "load": os.getloadavg()}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
