#!/usr/bin/env python3
"""The figures of `make bench` against their targets, one line each with PASS or FAIL.

Usage: report.py BUILD_DIR. Reads what the run left in BUILD_DIR/bench-results: run-all.txt (the
bench_* binaries' output, of which the bridge table is read here) and shell.json (shell_bench.py).
Each figure is a ratio measured side by side in one run, or an absolute value beside its floor.
Exits 1 when any figure misses its target or is missing (a run that did not happen).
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
    """{in flight: {way: (floor us/req, bridge us/req)}} from bench_bridge's table: commands
    (callback, against the raw exchange on the main loop) and callers that block for their answer
    on threads other than the main loop (waiting, against the raw exchange with blocking calls on
    such a thread)."""
    rows, inside = {}, False
    for line in text.splitlines():
        if line.startswith("== "):
            inside = "bridge" in line
            continue
        m = re.match(r"\s*(\d+)\s+([\d.]+)\s+([\d.]+)\s+[\d.]+x\s+([\d.]+)\s+([\d.]+)\s+[\d.]+x\s*$", line)
        if inside and m:
            raw, callback, raw_thread, waiting = (float(m.group(i)) for i in range(2, 6))
            rows[int(m.group(1))] = {"callback": (raw, callback), "waiting": (raw_thread, waiting)}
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
    failed = []

    def check(figure: str, value: str, target: str, ok) -> None:
        """ok: True, False, or None for a figure shown beside another and not judged."""
        verdict = "n/a " if ok is None else ("PASS" if ok else "FAIL")
        if ok is False:
            failed.append(figure)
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
    idle_floor = shell.get("idle_floor") or {}
    bare_loaded = idle_floor.get("loaded_ms")
    check("main page loaded, from exec", f"{st['main_ms']:.0f} ms (a bare web view: "
          + (f"{bare_loaded:.0f} ms)" if bare_loaded else "not measured)"), "< 1500 ms (the hand-over)",
          st["main_ms"] < 1500)

    def counted_in(run):
        return [p for p in run["processes"] if not any(h in p["name"] for h in HELPERS)]

    procs = shell["idle"]["processes"]
    counted = counted_in(shell["idle"])
    helpers = [p for p in procs if p not in counted]
    quiet = sum(p["quiet_pss_mb"] for p in counted)
    raw = sum(p["pss_mb"] for p in counted)
    # Judged against what one web view costs with nothing of the app (its UI, web and network
    # processes), measured the same way in the same run: the part only WebKit itself can change.
    bare = sum(p["quiet_pss_mb"] for p in idle_floor.get("processes", [])) or None
    check("idle PSS, app + WebKit + backend / a bare web view (quiet est.)",
          f"{quiet / bare:.2f}x ({quiet:.0f} vs {bare:.0f} MB; PSS here {raw:.0f} MB)" if bare
          else f"{quiet:.0f} MB, no bare web view measured", "<= 1.30x", bool(bare) and quiet / bare <= 1.3)
    # Processor use of every process the app runs (not the development stand-ins), in % of a core.
    signin_cpu = sum(p["cpu_pct"] for p in counted)
    bare_cpu = sum(p.get("cpu_pct", 0.0) for p in idle_floor.get("processes", []))
    check("idle processor, all processes, sign-in screen", f"{signin_cpu:.1f} % (a bare web view: {bare_cpu:.1f} %)",
          "<= bare web view + 1 %", signin_cpu <= bare_cpu + 1.0)
    signed_in = shell.get("signed_in", {})
    for wisps in ("1", "200"):
        run = signed_in.get(wisps)
        figure = f"idle processor, all processes, signed in, {wisps} wisp(s)"
        if run is None:
            check(figure, "missing", "< 2 %", False)
            continue
        cpu = sum(p["cpu_pct"] for p in counted_in(run))
        check(figure, f"{cpu:.1f} % of a core", "< 2 %", cpu < 2.0)
    # Roster loading that grows gently: a long roster's Dashboard, from the signed-in frame's first
    # showing to every card built and the balances answered (the page's own clock).
    run = signed_in.get("200", {})
    figure = "Dashboard with 200 wisps: cards and balances, from the frame"
    if "dashboard_ms" in run:
        check(figure, f"{run['dashboard_ms']:.0f} ms (1 wisp: {signed_in.get('1', {}).get('dashboard_ms', float('nan')):.0f} ms)",
              "< 2000 ms", run["dashboard_ms"] < 2000)
    else:
        check(figure, "missing", "< 2000 ms", False)
    for wisps, judged in (("1", True), ("200", False)):
        run = signed_in.get(wisps)
        figure = f"idle PSS signed in, {wisps} wisp(s) / sign-in screen"
        if run is None:
            check(figure, "missing", "<= 1.30x" if judged else "beside the figure above", False if judged else None)
            continue
        mem = sum(p["quiet_pss_mb"] for p in counted_in(run))
        check(figure, f"{mem / quiet:.2f}x ({mem:.0f} vs {quiet:.0f} MB)", "<= 1.30x" if judged else "shown, no target",
              mem / quiet <= 1.3 if judged else None)
    chat = signed_in.get("1", {})
    if "chat_enter_ms" in chat:
        check("chat Enter -> first text of the canned reply", f"{chat['chat_enter_ms']:.0f} ms (the stand-in alone: "
              f"{chat['chat_backend_ms']:.0f} ms)", "<= 60 ms", chat["chat_enter_ms"] <= 60)
    else:
        check("chat Enter -> first text of the canned reply", "missing", "<= 60 ms", False)

    # Both ways of reaching the backend, each judged against the warm raw exchange made the same
    # way: commands send and are answered on the main loop (callback); a thread other than the main
    # loop blocks until its answer comes (waiting).
    for way, key in (("callback, as commands call", "callback"), ("waiting caller", "waiting")):
        for flight, name, limit in ((1, "round trip", 1.3), (8, "throughput, 8 in flight", 0.7)):
            figure = f"bridge {name} / raw pipe ({way})"
            target = f"<= {limit:.2f}x" if flight == 1 else f">= {limit:.2f}x"
            if flight not in bridge:
                check(figure, "missing", target, False)
                continue
            raw, br = bridge[flight][key]
            ratio = br / raw if flight == 1 else raw / br
            check(figure, f"{ratio:.2f}x", target, ratio <= limit if flight == 1 else ratio >= limit)

    for figure, key, limit in (("invoke, no payload / bare echo", "", 1.2),
                               ("invoke 100 B / bare echo", "_100b", 1.2),
                               ("invoke 64 KB / bare echo", "_64k", 1.5),
                               ("invoke 1 MB / bare echo", "_1m", 1.5)):
        a, b = st.get(f"invoke{key}_us"), st.get(f"bare{key}_us")
        if a is None or b is None:
            check(figure, "missing", f"<= {limit:.2f}x", False)
        else:
            ratio = st.get(f"invoke{key}_us_ratio", a / b)  # the median of the runs' own ratios
            check(figure, f"{ratio:.2f}x ({a:.0f} vs {b:.0f} us)", f"<= {limit:.2f}x", ratio <= limit)

    row, bare_row = st.get("row_us"), st.get("bare_row_us")
    figure = "command row / bare echo + its backend operation"
    if row is None or bare_row is None:
        check(figure, "missing", "<= 1.50x", False)
    else:
        ratio = st.get("row_us_ratio", row / bare_row)
        check(figure, f"{ratio:.2f}x ({row:.0f} vs {bare_row:.0f} us)", "<= 1.50x", ratio <= 1.5)

    load = shell.get("load", [0, 0, 0])
    print(f"== targets (machine load {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f} at the end of the run; "
          f"start-up medians of {shell['runs']})")
    for line in lines:
        print(line)
    if helpers:
        extra = sum(p["quiet_pss_mb"] for p in helpers)
        names = ", ".join(sorted({p["name"] for p in helpers}))
        print(f"      local stand-ins of outside services started at launch ({names}) add ~{extra:.0f} MB more; not counted above")
    if failed:
        print(f"== {len(failed)} figure(s) missed their target")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
