"""Plumbing shared by the fake backends. Each fake is one behaviour of a misbehaving backend.

Every fake appends what it sees to the file named by FAKE_LOG, one line each:
"start", "request <id> <command>", "shutdown", "eof", "oneshot <operation> <args...>", so tests
can count how often a request reached a backend. Run with an operation instead of "server",
a fake answers as a one-shot backend: {"via": "one-shot", ...} on standard output.
"""
import json
import os
import sys


def record(entry):
    path = os.environ.get("FAKE_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write(entry + "\n")


def starts_so_far():
    path = os.environ.get("FAKE_LOG")
    if not path or not os.path.exists(path):
        return 0
    with open(path, encoding="utf-8") as log:
        return sum(1 for line in log if line.strip() == "start")


def env_ms(name, default):
    return int(os.environ.get(name, default)) / 1000.0


def send(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def send_raw(data):
    sys.stdout.buffer.write(data)
    sys.stdout.flush()


def echo(request):
    return {"command": request["command"], "args": request["args"], "secrets": request["secrets"]}


def answer(request):
    send({"id": request["id"], "result": echo(request)})


def one_shot():
    secrets = json.loads(sys.stdin.readline() or "{}")
    record("oneshot " + " ".join(sys.argv[1:]))
    print(json.dumps({"via": "one-shot", "command": sys.argv[1], "args": sys.argv[2:], "secrets": secrets}))


def run(handle, ready=True):
    """Server mode with `handle(request)` for every request; one-shot mode otherwise."""
    if len(sys.argv) < 2 or sys.argv[1] != "server":
        one_shot()
        return
    record("start")
    if ready:
        send({"ready": True})
    for line in sys.stdin:
        request = json.loads(line)
        if request.get("command") == "shutdown":
            record("shutdown")
            return
        record("request %s %s" % (request["id"], request["command"]))
        handle(request)
    record("eof")
