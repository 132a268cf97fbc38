"""File work for the operations: pictures taken in from outside, streams read up to a bound,
files written whole, folders removed, and the avatar the backend draws itself."""
import hashlib
import os
import shutil
import stat
import struct
import tempfile
import zlib

from .errors import BackendError

MAX_IMAGE_BYTES = 10 * 1024 * 1024


def image_kind(data):
    """The picture format of `data` by its signature, or None."""
    if data.startswith(b"\x89PNG\r\n\x1a\n"):
        return "png"
    if data.startswith(b"\xff\xd8\xff"):
        return "jpeg"
    if data[:6] in (b"GIF87a", b"GIF89a"):
        return "gif"
    if data[:4] == b"RIFF" and data[8:12] == b"WEBP":
        return "webp"
    return None


def app_private_folders():
    """The app's private temporary folder, where it leaves the files it hands the backend (a
    cropped picture, a copy of a file the page named): "wisps" in the user's runtime folder, else
    "wisps-<uid>" in the system temporary folder, found the way the app's GLib finds them."""
    runtime = (os.environ.get("XDG_RUNTIME_DIR") or os.environ.get("XDG_CACHE_HOME")
               or os.path.join(os.path.expanduser("~"), ".cache"))
    temp = os.environ.get("TMPDIR") or "/tmp"
    return [os.path.join(runtime, "wisps"), os.path.join(temp, "wisps-%d" % os.geteuid())]


def _open_below(folders, path):
    """A read handle on `path`, which must lie in one of `folders`: the folder is opened, then
    each component below it relative to the one before and without following any link, so a
    link planted on the way cannot lead out. None when the path lies in none of them."""
    normal = os.path.normpath(path)
    for folder in folders:
        base = os.path.normpath(folder)
        if not normal.startswith(base + os.sep):
            continue
        parts = normal[len(base) + 1:].split(os.sep)
        fd = os.open(base, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        try:
            for part in parts[:-1]:
                next_fd = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=fd)
                os.close(fd)
                fd = next_fd
            return os.open(parts[-1], os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=fd)
        finally:
            os.close(fd)
    return None


def read_image(path, data_dir):
    """The bytes of the picture at `path`. The path comes from the page, and the backend must not
    reach what the page cannot read: only a file in the app's private temporary folder (where the
    app puts what it took in under the page's own rules) or in this backend's data folder is
    read, and only a regular file reached without links that really is a picture. The file is
    copied into the data folder, which the page can read back."""
    if not path or not os.path.isabs(path):
        raise BackendError("Avatar path must be an absolute file path")
    try:
        fd = _open_below(app_private_folders() + [data_dir], path)
    except FileNotFoundError:
        raise BackendError("Avatar file not found") from None
    except OSError as e:
        raise BackendError("Cannot read avatar file: %s" % (e.strerror or type(e).__name__)) from None
    if fd is None:
        raise BackendError("Avatar file must be one the app prepared")
    info = os.fstat(fd)
    if not stat.S_ISREG(info.st_mode):
        os.close(fd)
        raise BackendError("Avatar path is not a regular file")
    with os.fdopen(fd, "rb") as f:
        if info.st_size > MAX_IMAGE_BYTES:
            raise BackendError("Avatar file is too large (max 10 MB)")
        data = f.read(MAX_IMAGE_BYTES + 1)
    if len(data) > MAX_IMAGE_BYTES:
        raise BackendError("Avatar file is too large (max 10 MB)")
    if image_kind(data) is None:
        raise BackendError("Avatar file is not a PNG, JPEG, GIF or WebP picture")
    return data


def read_bounded(stream, limit, chunk=1 << 20):
    """All of a file or response, or None as soon as it proves longer than `limit` bytes: read a
    piece at a time, so a stream that never ends is refused at the bound."""
    data = bytearray()
    while True:
        piece = stream.read(min(chunk, limit + 1 - len(data)))
        if not piece:
            return bytes(data)
        data += piece
        if len(data) > limit:
            return None


def write_whole(path, data):
    """Writes `data` to `path` through a temporary file in the same folder: a reader sees the old
    file or the new one, never a part."""
    folder = os.path.dirname(path)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise


def remove_tree(path):
    """Removes a folder and everything in it (a link is removed, never followed). Returns whether
    nothing is left at `path`; a missing folder counts as removed. Never raises, so it can tidy
    up after another failure without hiding it."""
    try:
        if os.path.islink(path):
            os.unlink(path)
        else:
            shutil.rmtree(path)
    except FileNotFoundError:
        pass
    except OSError:
        return not os.path.lexists(path)
    return True


# ---- the drawn avatar: a symmetric 5 x 5 pattern, as a PNG ----

_CELL = 24
_MARGIN = 12


def _png(width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def _rgb(color):
    text = color.lstrip("#")
    if len(text) == 3:
        text = "".join(ch * 2 for ch in text)
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def draw_avatar(seed, color, style=None):
    """A PNG drawn from `seed` (bytes) in `color` ("#rgb" or "#rrggbb"); the style, any word,
    only varies the background."""
    digest = hashlib.sha256(seed + b"\x00" + (style or "").encode("utf-8")).digest()
    fg = _rgb(color)
    shade = digest[20] % 48
    bg = (16 + shade // 2, 16 + shade // 3, 32 + shade) if style else (26, 26, 46)
    cells = [[False] * 5 for _ in range(5)]
    for y in range(5):
        for x in range(3):
            on = digest[y * 3 + x] & 1 == 1
            cells[y][x] = cells[y][4 - x] = on
    size = 5 * _CELL + 2 * _MARGIN
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            cx, cy = (px - _MARGIN) // _CELL, (py - _MARGIN) // _CELL
            inside = 0 <= px - _MARGIN < 5 * _CELL and 0 <= py - _MARGIN < 5 * _CELL
            row += bytes(fg if inside and cells[cy][cx] else bg)
        rows.append(bytes(row))
    return _png(size, size, rows)
