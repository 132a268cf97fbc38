"""Reading "--flag value" options that follow an operation's positional arguments.

The list is read left to right, each flag taking the next element as its value whatever it
holds, so a value that itself starts with "--" (a prompt, a name) is never taken for a flag.
"""
from .errors import BackendError

VALUE = "value"
SWITCH = "switch"


def parse(args, start, spec, required=()):
    """`spec` maps flag names (without the dashes) to VALUE or SWITCH. Returns {name: value}, a
    switch as True. Unknown, repeated or value-less flags and missing required ones fail."""
    found = {}
    i = start
    while i < len(args):
        item = args[i]
        name = item[2:] if item.startswith("--") else None
        if name not in spec:
            raise BackendError("Unexpected argument: %s" % item)
        if name in found:
            raise BackendError("Option given twice: %s" % item)
        if spec[name] == SWITCH:
            found[name] = True
            i += 1
            continue
        if i + 1 >= len(args):
            raise BackendError("Missing value for %s" % item)
        found[name] = args[i + 1]
        i += 2
    for name in required:
        if name not in found:
            raise BackendError("Missing option: --%s" % name)
    return found


def no_more(args, count):
    """Refuses arguments beyond the first `count`."""
    if len(args) > count:
        raise BackendError("Unexpected argument: %s" % args[count])


def boolean(value, flag):
    if value == "true":
        return True
    if value == "false":
        return False
    raise BackendError("Invalid value for --%s: expected true or false" % flag)


def integer(value, field, minimum=None, maximum=None):
    """A decimal integer (an optional minus sign, digits only)."""
    text = value[1:] if value.startswith("-") else value
    if not text.isascii() or not text.isdigit():
        raise BackendError("Invalid %s: %s" % (field, value))
    number = int(value)
    if (minimum is not None and number < minimum) or (maximum is not None and number > maximum):
        raise BackendError("Invalid %s: %s" % (field, value))
    return number
