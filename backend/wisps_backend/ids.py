"""Identifiers that reach the backend from outside. The app validates them before calling, but
the backend checks again on its own side: a user id becomes a folder name, so nothing that could
leave its folder (or that the file system cannot hold) is accepted."""
import re
import secrets

from .errors import BackendError

MAX_CHARACTERS = 256
MAX_NAME_BYTES = 255  # what the common Linux file systems allow in one path component

_WISP_ID = re.compile(r"[0-9a-f]{8}")
_PENDING_ID = re.compile(r"pending_[0-9a-f]{16}")


def _is_control(ch):
    code = ord(ch)
    return code < 0x20 or 0x7F <= code <= 0x9F


def validate(value, field):
    """The app's identifier rules (same messages), plus what a folder name needs."""
    if not value:
        raise BackendError("%s cannot be empty" % field)
    if ".." in value or "/" in value or "\\" in value:
        raise BackendError("%s contains invalid characters (path traversal attempt)" % field)
    if any(_is_control(ch) for ch in value) or any(0xD800 <= ord(ch) <= 0xDFFF for ch in value):
        raise BackendError("%s contains invalid control characters" % field)
    if len(value) > MAX_CHARACTERS:
        raise BackendError("%s is too long (max %d characters)" % (field, MAX_CHARACTERS))
    if value == "." or len(value.encode("utf-8")) > MAX_NAME_BYTES:
        raise BackendError("%s is not a usable name" % field)
    return value


def user_id(value, field="user_id"):
    return validate(value, field)


def wisp_id(value):
    """A wisp id as this backend makes them; anything else names no wisp."""
    validate(value, "wisp_id")
    if not _WISP_ID.fullmatch(value):
        raise BackendError("Wisp not found")
    return value


def pending_id(value):
    if not _PENDING_ID.fullmatch(value or ""):
        raise BackendError("Pending registration not found")
    return value


def new_wisp_id():
    return secrets.token_hex(4)


def new_pending_id():
    return "pending_" + secrets.token_hex(8)
