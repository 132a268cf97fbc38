"""A local update server for tests and development: release manifests and archives over HTTP on
127.0.0.1, with the ways a real server fails, and the tools to publish to it (gzip-compressed tar
archives, minisign signatures, manifests).

Paths it serves, below its root folder:
  /<file>              the file (latest.json included)
  /404/<anything>      404 Not Found
  /notjson/<anything>  200 with a body that is not JSON
  /chunked/<file>      the file with chunked transfer encoding (no length announced)
  /cut/<file>          announces the whole length, sends half, then closes the connection
  /redirect?to=<url>   302 to that address

With a mode file (--mode-file), /latest.json is latest-<mode>.json of the root, the mode being
the file's text, so a test can switch what is offered while the app runs.

With a development folder (--dev-folder) it publishes what lies in its releases/ folder:
wisps-bundle-<version>.tar.gz as the heavy update and Wisps-<version>.tar.gz as the application
release, signed with the folder's development key (dev-key.json, made by the app), in a
latest.json made on each request.

Every signature's trusted comment names what the archive is, and the app installs nothing
else: "kind:heavy" or "kind:app", "version:<its version>" and "platform:<its platform>", e.g.
    minisign -S -m wisps-bundle-1.1.0.tar.gz -t "kind:heavy version:1.1.0 platform:linux-x86_64"
"""
import base64
import hashlib
import io
import json
import os
import re
import secrets
import tarfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization

PLATFORM = "linux-x86_64"


def release_comment(kind, version, platform=PLATFORM):
    """The trusted comment that binds a signature to one release: kind "heavy" or "app"."""
    return "timestamp:%d\tkind:%s\tversion:%s\tplatform:%s" % (int(time.time()), kind, version, platform)


# --- minisign -----------------------------------------------------------------------------

class SigningKey:
    """An Ed25519 key with its minisign key id."""

    def __init__(self, seed=None, key_id=None):
        self.private = Ed25519PrivateKey.from_private_bytes(seed) if seed else Ed25519PrivateKey.generate()
        self.key_id = key_id or secrets.token_bytes(8)

    @classmethod
    def load(cls, path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        return cls(bytes.fromhex(data["seed"]), bytes.fromhex(data["key_id"]))

    def public_raw(self):
        return self.private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)

    def public_key_file(self):
        line = base64.b64encode(b"Ed" + self.key_id + self.public_raw()).decode()
        return "untrusted comment: minisign public key %s\n%s\n" % (self.key_id[::-1].hex().upper(), line)

    def public_key_setting(self):
        """The form the app's setting takes: the key file's text in base64."""
        return base64.b64encode(self.public_key_file().encode()).decode()

    def sign(self, data, name="update", prehashed=True, trusted_comment=None):
        """The .minisig text of `data` (BLAKE2b-512 prehashed by default)."""
        message = hashlib.blake2b(data, digest_size=64).digest() if prehashed else data
        signature = self.private.sign(message)
        algorithm = b"ED" if prehashed else b"Ed"
        comment = trusted_comment if trusted_comment is not None else "timestamp:%d\tfile:%s" % (int(time.time()), name)
        global_sig = self.private.sign(signature + comment.encode())
        return ("untrusted comment: signature from minisign secret key\n%s\ntrusted comment: %s\n%s\n"
                % (base64.b64encode(algorithm + self.key_id + signature).decode(), comment,
                   base64.b64encode(global_sig).decode()))

    def sign_b64(self, data, **kw):
        """The signature as manifests carry it: the .minisig text in base64."""
        return base64.b64encode(self.sign(data, **kw).encode()).decode()


# --- archives -----------------------------------------------------------------------------

def make_archive(entries):
    """A gzip-compressed tar archive. Each entry: (name, kind, value[, mode]) with kind "file"
    (value: bytes), "dir", "symlink" (value: target), "hardlink" (value: target), "fifo", "char".
    """
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz", format=tarfile.GNU_FORMAT) as tar:
        for entry in entries:
            name, kind, value = entry[:3]
            mode = entry[3] if len(entry) > 3 else None
            info = tarfile.TarInfo(name)
            info.mtime = 1_700_000_000
            if kind == "file":
                info.size = len(value)
                info.mode = 0o644 if mode is None else mode
                tar.addfile(info, io.BytesIO(value))
                continue
            info.mode = 0o755 if mode is None else mode
            info.type = {"dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE,
                         "fifo": tarfile.FIFOTYPE, "char": tarfile.CHRTYPE}[kind]
            if kind in ("symlink", "hardlink"):
                info.linkname = value
            tar.addfile(info)
    return out.getvalue()


def bundle_archive_from_folder(folder):
    """The archive of a bundle folder: its items at the top level, links kept as links."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz", format=tarfile.GNU_FORMAT) as tar:
        for name in sorted(os.listdir(folder)):
            if name.endswith(".old"):
                continue
            tar.add(os.path.join(folder, name), arcname=name)
    return out.getvalue()


def heavy_manifest(version, url, data, key, notes="", size=True, signed_version=None):
    """A latest.json that offers `data` (the archive at `url`) as the heavy update `version`, signed
    as `signed_version` (by default the same)."""
    comment = release_comment("heavy", signed_version or version)
    entry = {"url": url, "sha256": hashlib.sha256(data).hexdigest(), "signature": key.sign_b64(data, trusted_comment=comment)}
    if size:
        entry["size"] = len(data)
    return {"notes": notes, "heavy_update": {"version": version, PLATFORM: entry}}


# --- the server ---------------------------------------------------------------------------

def _dev_manifest(folder, base_url):
    """latest.json for the releases of a development folder, signed with its key."""
    releases = os.path.join(folder, "releases")
    key_path = os.path.join(folder, "dev-key.json")
    manifest = {"version": "0.0.0", "notes": "Development releases", "platforms": {}}
    if not os.path.exists(key_path) or not os.path.isdir(releases):
        return manifest
    key = SigningKey.load(key_path)

    def newest(pattern):
        found = []
        for name in os.listdir(releases):
            m = re.fullmatch(pattern, name)
            if m:
                found.append((tuple(int(p) for p in m.group(1).split(".")), m.group(1), name))
        return max(found) if found else None

    bundle = newest(r"wisps-bundle-(\d+(?:\.\d+)*)\.tar\.gz")
    if bundle:
        with open(os.path.join(releases, bundle[2]), "rb") as f:
            data = f.read()
        manifest.update(heavy_manifest(bundle[1], base_url + "/" + bundle[2], data, key))
    app = newest(r"Wisps-(\d+(?:\.\d+)*)\.tar\.gz")
    if app:
        with open(os.path.join(releases, app[2]), "rb") as f:
            data = f.read()
        manifest["version"] = app[1]
        manifest["platforms"][PLATFORM] = {"url": base_url + "/" + app[2],
                                           "signature": key.sign_b64(data, trusted_comment=release_comment("app", app[1]))}
    return manifest


def _handler(root, dev_folder, mode_file=None):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _send(self, code, body, content_type="application/octet-stream"):
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def _file(self, rel):
            base = os.path.realpath(root)
            path = os.path.realpath(os.path.join(base, unquote(rel)))
            if not path.startswith(base + os.sep) or not os.path.isfile(path):
                return None
            return path

        def do_GET(self):
            parts = urlsplit(self.path)
            path = parts.path.lstrip("/")
            if path == "redirect":
                target = parse_qs(parts.query).get("to", [""])[0]
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            head, _, rest = path.partition("/")
            if head == "404":
                return self._send(404, b'{"error": "not found"}', "application/json")
            if head == "notjson":
                return self._send(200, b"<html>this is not json</html>", "text/html")
            if dev_folder and path == "latest.json":
                base = "http://%s:%d" % self.server.server_address[:2]
                body = json.dumps(_dev_manifest(dev_folder, base)).encode()
                return self._send(200, body, "application/json")
            if mode_file and path == "latest.json":
                try:
                    with open(mode_file, encoding="utf-8") as f:
                        mode = f.read().strip()
                except OSError:
                    mode = ""
                if re.fullmatch(r"[a-z0-9-]+", mode or ""):
                    path = "latest-%s.json" % mode
            if head in ("chunked", "cut"):
                file = self._file(rest)
            else:
                file = self._file(path)
            if file is None:
                return self._send(404, b"not found", "text/plain")
            with open(file, "rb") as f:
                data = f.read()
            if head == "chunked":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                step = 65536
                for i in range(0, len(data), step):
                    chunk = data[i:i + step]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.write(b"0\r\n\r\n")
                return
            if head == "cut":
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[:len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            view = memoryview(data)
            for i in range(0, len(data), 1 << 20):
                self.wfile.write(view[i:i + (1 << 20)])

    return Handler


def serve(root, port=0, dev_folder=None, mode_file=None):
    """Starts the server on a thread; returns it (its address in .url, stop with .shutdown())."""
    if dev_folder:
        root = os.path.join(dev_folder, "releases")
        os.makedirs(root, exist_ok=True)
    server = ThreadingHTTPServer(("127.0.0.1", port), _handler(root, dev_folder, mode_file))
    server.daemon_threads = True
    server.url = "http://127.0.0.1:%d" % server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
