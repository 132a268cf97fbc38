#!/usr/bin/env python3
"""Start-up and invoke figures of the real app under a virtual display.

Usage: shell_bench.py BUILD_DIR [RUNS]. Prints, as medians over RUNS starts: time from exec to
the splash's first paint and to the main page loaded, and the cost of one invoke through the
app's bridge against a bare message handler in the same web view, as a ratio.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def one_run(app: str) -> dict:
    with tempfile.TemporaryDirectory(prefix="wisps-bench-") as home:
        env = dict(os.environ, HOME=home, WISPS_DATA_DIR=os.path.join(home, "data"), NO_AT_BRIDGE="1",
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", WISPS_STARTUP_TIMINGS="1",
                   WISPS_BENCH_ECHO="1", WISPS_SELF_TEST=os.path.join(HERE, "invoke_bench.js"),
                   WISPS_SELF_TEST_TIMEOUT="120")
        t0 = time.monotonic()
        proc = subprocess.Popen([app], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        marks, result = {}, None
        for line in proc.stderr:
            if line.startswith("[STARTUP] splash painted"):
                marks["splash_ms"] = (time.monotonic() - t0) * 1000
            elif line.startswith("[STARTUP] main page loaded"):
                marks["main_ms"] = (time.monotonic() - t0) * 1000
        out, _ = proc.communicate()
        for line in out.splitlines():
            if line.startswith("[SELF-TEST] result: "):
                result = json.loads(line[len("[SELF-TEST] result: "):])
        if proc.returncode != 0 or result is None:
            raise SystemExit(f"benchmark run failed (status {proc.returncode})")
        return {**marks, **result}


def main() -> int:
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if "DISPLAY" not in os.environ:
        return subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])
    samples = [one_run(os.path.join(build, "Wisps")) for _ in range(runs)]
    med = {k: statistics.median(s[k] for s in samples if k in s) for k in samples[0]}
    print(f"start-up: splash painted {med.get('splash_ms', float('nan')):.0f} ms, "
          f"main page loaded {med.get('main_ms', float('nan')):.0f} ms (median of {runs})")
    print(f"invoke, one in flight: {med['invoke_us']:.1f} us vs bare handler {med['bare_us']:.1f} us "
          f"-> ratio {med['invoke_us'] / med['bare_us']:.2f}")
    print(f"invoke, 64 in flight:  {med['invoke64_us']:.1f} us vs bare handler {med['bare64_us']:.1f} us "
          f"-> ratio {med['invoke64_us'] / med['bare64_us']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
