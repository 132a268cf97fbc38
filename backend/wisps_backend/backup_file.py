"""The encrypted backup format, shared by files and IPFS uploads.

    WISPS-BACKUP\n
    {"format": 1, "kind": ..., "salt": ..., "nonce": ..., "check": ..., "wallet_bound": ...}\n
    AES-256-GCM ciphertext of the gzip-compressed JSON payload (the header line is its AAD)

The key comes from scrypt over the backup password, followed by the owner wallet's signature
when one took part. `check` (an HMAC of a fixed label under the key) tells a wrong password apart
from a damaged file before anything is decrypted. Reading caps both the file and the
decompressed payload, so a crafted file cannot exhaust memory."""
import base64
import gzip
import hashlib
import hmac
import io
import json
import os
import zlib

from .errors import BackendError

MAGIC = b"WISPS-BACKUP\n"
FORMAT = 1
_SCRYPT = {"n": 2 ** 15, "r": 8, "p": 1}
_CHECK_LABEL = b"wisps-backup-password-check"
MAX_HEADER = 4096


def max_payload_bytes():
    """Largest decompressed payload accepted (setting WISPS_BACKUP_MAX_BYTES, default 1 GiB)."""
    try:
        return max(1, int(os.environ.get("WISPS_BACKUP_MAX_BYTES", "")))
    except ValueError:
        return 1 << 30


WRONG_PASSWORD = "Wrong backup password"
WRONG_PASSWORD_OR_WALLET = ("Wrong backup password or wallet signature: this backup was sealed with a wallet's "
                            "signature, so it opens only with the same wallet that was connected when it was made")
DAMAGED = "The backup is damaged or incomplete; nothing was restored"
NOT_A_BACKUP = "This file is not a Wisps backup"
NEEDS_WALLET = "This backup was made with a wallet signature; connect the same wallet to restore it"


def _key(password, wallet_sig, salt):
    material = password.encode("utf-8")
    if wallet_sig:
        material += b"\x00" + wallet_sig.encode("utf-8")
    return hashlib.scrypt(material, salt=salt, dklen=32, maxmem=64 * 1024 * 1024, **_SCRYPT)


def _check(key):
    return base64.b64encode(hmac.new(key, _CHECK_LABEL, hashlib.sha256).digest()).decode("ascii")


def seal(payload, kind, password, wallet_sig=None):
    """The bytes of a backup of `payload` (a JSON value)."""
    if not password:
        raise BackendError("The backup password cannot be empty")
    salt, nonce = os.urandom(16), os.urandom(12)
    key = _key(password, wallet_sig, salt)
    header = json.dumps({"format": FORMAT, "kind": kind, "kdf": "scrypt", "salt": base64.b64encode(salt).decode(),
                         "nonce": base64.b64encode(nonce).decode(), "check": _check(key),
                         "wallet_bound": bool(wallet_sig)}, sort_keys=True).encode("ascii")
    plain = gzip.compress(json.dumps(payload, ensure_ascii=False).encode("utf-8"), mtime=0)
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM  # loaded when first needed: ~5 MB
    return MAGIC + header + b"\n" + AESGCM(key).encrypt(nonce, plain, header)


def header_of(data):
    if not data.startswith(MAGIC):
        raise BackendError(NOT_A_BACKUP)
    end = data.find(b"\n", len(MAGIC), len(MAGIC) + MAX_HEADER)
    if end < 0:
        raise BackendError(DAMAGED)
    raw = data[len(MAGIC):end]
    try:
        header = json.loads(raw)
        fmt = header["format"]
    except (ValueError, KeyError, TypeError):
        raise BackendError(DAMAGED) from None
    if not isinstance(fmt, int) or fmt < 1:
        raise BackendError(DAMAGED)
    if fmt > FORMAT:
        raise BackendError("This backup was made by a newer version of Wisps (format %d); update the app to "
                           "restore it" % fmt)
    return header, raw, data[end + 1:]


def open_backup(data, kind, password, wallet_sig=None):
    """The payload of a backup; BackendError with a clear reason when it cannot be opened."""
    header, raw, body = header_of(data)
    if header.get("kind") != kind:
        raise BackendError("This backup holds a %s, not %s" % (
            "single wisp" if header.get("kind") == "wisp" else "whole account",
            "a single wisp" if kind == "wisp" else "a whole account"))
    bound = bool(header.get("wallet_bound"))
    if bound and not wallet_sig:
        raise BackendError(NEEDS_WALLET)
    try:
        salt = base64.b64decode(header["salt"], validate=True)
        nonce = base64.b64decode(header["nonce"], validate=True)
        check = header["check"]
    except (KeyError, TypeError, ValueError):
        raise BackendError(DAMAGED) from None
    key = _key(password or "", wallet_sig if bound else None, salt)
    if not isinstance(check, str) or not hmac.compare_digest(check, _check(key)):
        raise BackendError(WRONG_PASSWORD_OR_WALLET if bound else WRONG_PASSWORD)
    from cryptography.exceptions import InvalidTag
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM

    try:
        compressed = AESGCM(key).decrypt(nonce, body, raw)
    except (InvalidTag, ValueError):
        raise BackendError(DAMAGED) from None
    return json.loads(_inflate(compressed))


def _inflate(compressed):
    limit = max_payload_bytes()
    out = io.BytesIO()
    inflater = zlib.decompressobj(16 + zlib.MAX_WBITS)
    try:
        chunk = inflater.decompress(compressed, limit + 1)
        out.write(chunk)
        while inflater.unconsumed_tail and out.tell() <= limit:
            out.write(inflater.decompress(inflater.unconsumed_tail, limit + 1 - out.tell()))
        if out.tell() > limit:
            raise BackendError("The backup is larger than this app accepts (%d MB)" % (limit // (1 << 20)))
        if not inflater.eof:
            raise BackendError(DAMAGED)
    except zlib.error:
        raise BackendError(DAMAGED) from None
    return out.getvalue()
