"""The operations the backend answers, by kebab-case name.

Each area of the app has one module under ops/ whose functions register themselves:

    @operation("list-wisps")
    def list_wisps(ctx):
        user_id = ctx.arg(0, "user_id")
        password = ctx.secret("password")
        ...
        return [...]          # any JSON value: the reply's result

A function raises BackendError with a message for the user; anything else it raises is an
internal error whose kind alone reaches the user.

The library never imports ops/: whoever starts the backend (gui_bridge.py, a test) imports the
ops package, and its modules register here as they load.
"""
from . import storage
from .errors import BackendError, UnknownOperation

OPERATIONS = {}
# Operations whose one-shot run reads raw bytes on standard input instead of the secrets line.
RAW_INPUT = set()


def operation(name, raw_input=False):
    def register(function):
        if name in OPERATIONS:
            raise ValueError("operation %r registered twice" % name)
        OPERATIONS[name] = function
        if raw_input:
            RAW_INPUT.add(name)
        return function

    return register


class Context:
    """What an operation gets: its arguments, its secrets, the data folder, the ways to send
    events while it runs and what the backend keeps in memory (`state`, a state.State). The mode
    that runs it supplies `streams(name, data)` and its state."""

    def __init__(self, name, args, secrets, data_dir, streams, state):
        self.name = name
        self.args = list(args)
        self.secrets = dict(secrets)
        self.data_dir = data_dir
        self.state = state
        self._streams = streams
        self.input = None  # a binary stream, for the operations registered with raw_input

    def arg(self, index, field):
        if index >= len(self.args):
            raise BackendError("Missing argument: %s" % field)
        return self.args[index]

    def optional_arg(self, index, default=None):
        return self.args[index] if index < len(self.args) else default

    def flag(self, name, default=None):
        """The value after "--name" among the arguments."""
        option = "--" + name
        for i, value in enumerate(self.args[:-1]):
            if value == option:
                return self.args[i + 1]
        return default

    def secret(self, name, required=True):
        value = self.secrets.get(name)
        if value is None and required:
            raise BackendError("Missing secret: %s" % name)
        return value

    def db(self):
        return storage.connection(self.data_dir)

    def stream(self, name, data):
        """A streamed message; the app sends it to the pages as an event named `name`."""
        self._streams(name, data)

    def tool_event(self, data):
        """A tool event; the app sends it to the pages as "tool-call-event"."""
        self._streams("tool_call", data)


def run(ctx):
    function = OPERATIONS.get(ctx.name)
    if function is None:
        raise UnknownOperation(ctx.name)
    return function(ctx)
