#!/usr/bin/env python3
"""The figures of `make bench` against their targets, one line each with PASS or FAIL.

Usage: report.py BUILD_DIR. Reads what the run left in BUILD_DIR/bench-results: run-all.txt (the
bench_* binaries' output, of which the bridge table is read here) and shell.json (shell_bench.py).
Each figure is a ratio measured side by side in one run, or an absolute value beside its floor.
Exits 1 only when a figure is missing (a run that did not happen); a FAIL is a finding, not an
error of the run.
"""
import json
import os
import re
import sys

# Processes the app starts besides its own, its WebKit processes and the backend: counted apart.
# In development mode these are the local stand-ins of outside services (speech, chain peers, hub,
# IPFS, updates), which a packaged app does not start.
HELPERS = ("tts_server", "chain_peers", "hub_stand_in", "ipfs_node", "update_server")


def bridge_rows(text: str) -> dict:
    """{in flight: (raw us/req, waiting us/req, callback us/req)} from bench_bridge's table: a caller
    that waits for its answer (as command rows do today) and one finished on the reader thread."""
    rows, inside = {}, False
    for line in text.splitlines():
        if line.startswith("== "):
            inside = "bridge" in line
            continue
        m = re.match(r"\s*(\d+)\s+([\d.]+)\s+([\d.]+)\s+[\d.]+x\s+([\d.]+)\s+[\d.]+x\s*$", line)
        if inside and m:
            rows[int(m.group(1))] = (float(m.group(2)), float(m.group(3)), float(m.group(4)))
    return rows


def main() -> int:
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    results = os.path.join(build, "bench-results")
    try:
        with open(os.path.join(results, "shell.json"), encoding="utf-8") as f:
            shell = json.load(f)
        with open(os.path.join(results, "run-all.txt"), encoding="utf-8") as f:
            bridge = bridge_rows(f.read())
    except (OSError, ValueError) as e:
        print(f"report: the bench results are missing or unreadable: {e}", file=sys.stderr)
        return 1

    lines = []

    def check(figure: str, value: str, target: str, ok) -> None:
        verdict = "n/a " if ok is None else ("PASS" if ok else "FAIL")
        lines.append(f"{verdict}  {figure:<58} {value:<34} target {target}")

    st, floor = shell["startup"], shell["floor_ms"]
    splash = st.get("splash_ratio", st["splash_ms"] / floor)  # the median of paired starts' ratios
    check("splash painted / bare GTK window drawn", f"{splash:.2f}x ({st['splash_ms']:.0f} vs {floor:.0f} ms)",
          "<= 1.30x", splash <= 1.3)
    sc = shell["screen"]
    check("light frames during start-up", f"{sc['light_frames']} of {sc['grabs']} grabs", "none",
          sc["light_frames"] == 0)
    # The first frame with anything on screen must be the splash's content: over 1 % of the screen
    # painted (banner and caption) and not a light box.
    first_light = sc.get("first_frame_light", 0.0)
    shows = sc["first_frame_painted"] >= 0.01 and first_light <= 0.02
    check("splash content in its first frame",
          f"{sc['first_frame_painted'] * 100:.2f} % painted, {first_light * 100:.2f} % light",
          ">= 1 % painted, none light", shows)
    check("main page loaded, from exec", f"{st['main_ms']:.0f} ms ({st['main_ms'] / floor:.2f}x floor)",
          "< 1500 ms (the hand-over)", st["main_ms"] < 1500)

    procs = shell["idle"]["processes"]
    counted = [p for p in procs if not any(h in p["name"] for h in HELPERS)]
    helpers = [p for p in procs if p not in counted]
    quiet = sum(p["quiet_pss_mb"] for p in counted)
    raw = sum(p["pss_mb"] for p in counted)
    check("idle PSS, app + WebKit + backend (quiet est.)", f"{quiet:.0f} MB (PSS here {raw:.0f} MB)", "<= 150 MB",
          quiet <= 150)
    # What one web view costs with nothing of the app (its UI, web and network processes): the part
    # of the figure that only WebKit itself can change.
    floor = shell.get("idle_floor")
    if floor:
        bare = sum(p["quiet_pss_mb"] for p in floor["processes"])
        check("idle PSS of a bare web view (floor, quiet est.)", f"{bare:.0f} MB (app is {quiet / bare:.2f}x)",
              "beside the figure above", None)
    web = [p for p in counted if "WebKitWebProcess" in p["name"]]
    web_cpu = sum(p["cpu_pct"] for p in web)
    all_cpu = sum(p["cpu_pct"] for p in procs)
    check("idle processor, web process, sign-in screen", f"{web_cpu:.1f} % of a core (all: {all_cpu:.1f} %)",
          "<= 2 % (nothing moves)", web_cpu <= 2.0)

    # Command rows answer from the reader thread (callback): that is the bridge the page's calls
    # take, and the figure held to its target. A caller that blocks for its answer (the few
    # hand-written bodies) pays a thread wake-up on top; shown beside it, not judged.
    for way, column, judged in (("callback, as rows call", 2, True), ("waiting caller", 1, False)):
        def judge(ok):
            return ok if judged else None
        if 1 in bridge:
            raw1, br1 = bridge[1][0], bridge[1][column]
            check(f"bridge round trip / raw pipe ({way})", f"{br1 / raw1:.2f}x", "<= 1.30x", judge(br1 / raw1 <= 1.3))
        else:
            check(f"bridge round trip / raw pipe ({way})", "missing", "<= 1.30x", None)
        if 8 in bridge:
            raw8, br8 = bridge[8][0], bridge[8][column]
            check(f"bridge throughput, 8 in flight / raw ({way})", f"{raw8 / br8:.2f}x", ">= 0.70x",
                  judge(raw8 / br8 >= 0.7))
        else:
            check(f"bridge throughput, 8 in flight / raw ({way})", "missing", ">= 0.70x", None)

    for figure, key, limit in (("invoke, no payload / bare echo", "", 1.2),
                               ("invoke 100 B / bare echo", "_100b", 1.2),
                               ("invoke 64 KB / bare echo", "_64k", 1.5),
                               ("invoke 1 MB / bare echo", "_1m", 1.5)):
        a, b = st.get(f"invoke{key}_us"), st.get(f"bare{key}_us")
        if a is None or b is None:
            check(figure, "missing", f"<= {limit:.2f}x", None)
        else:
            check(figure, f"{a / b:.2f}x ({a:.0f} vs {b:.0f} us)", f"<= {limit:.2f}x", a / b <= limit)

    load = shell.get("load", [0, 0, 0])
    print(f"== targets (machine load {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f} at the end of the run; "
          f"start-up medians of {shell['runs']})")
    for line in lines:
        print(line)
    if helpers:
        extra = sum(p["quiet_pss_mb"] for p in helpers)
        names = ", ".join(sorted({p["name"] for p in helpers}))
        print(f"      local stand-ins of outside services started at launch ({names}) add ~{extra:.0f} MB more; not counted above")
    return 0


if __name__ == "__main__":
    sys.exit(main())
