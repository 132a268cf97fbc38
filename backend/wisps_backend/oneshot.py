"""One-shot mode: the operation and its arguments on the command line, the secrets as one JSON
line on standard input, the result as JSON on standard output. A failure exits non-zero with
the reason on standard error. Tool events go to standard error as "__TOOL_EVENT__" + JSON."""
import json
import sys
import traceback

from . import registry
from .state import State
from .errors import BackendError, internal_error_text

TOOL_EVENT_MARKER = "__TOOL_EVENT__"


def _read_secrets(stream):
    line = stream.readline()
    if not line.strip():
        return {}
    secrets = json.loads(line)
    if not isinstance(secrets, dict) or not all(isinstance(v, str) for v in secrets.values()):
        raise ValueError("secrets must be a JSON object of texts")
    return secrets


def run(argv, data_dir):
    out, err = sys.stdout, sys.stderr
    sys.stdout = sys.stderr  # only the result may reach standard output

    def streams(name, data):
        if name == "tool_call":  # other streamed messages have no way out of a one-shot run
            err.write(TOOL_EVENT_MARKER + json.dumps(data, ensure_ascii=False) + "\n")
            err.flush()

    name, args = argv[0], argv[1:]
    raw_input = name in registry.RAW_INPUT
    try:
        secrets = {} if raw_input else _read_secrets(sys.stdin)
    except (UnicodeDecodeError, ValueError) as e:
        err.write("Invalid secrets on standard input: %s\n" % type(e).__name__)
        return 2
    try:
        ctx = registry.Context(name, args, secrets, data_dir, streams, State())
        if raw_input:
            ctx.input = sys.stdin.buffer
        result = registry.run(ctx)
    except BackendError as e:
        err.write(e.message + "\n")
        return 1
    except Exception as e:  # noqa: BLE001
        traceback.print_exc(file=err)
        err.write(internal_error_text(name, e) + "\n")
        return 1
    out.write(json.dumps(result, ensure_ascii=False) + "\n")
    out.flush()
    return 0
