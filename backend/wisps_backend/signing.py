"""ECDSA over secp256k1 for the network hub: a wisp signs with the key of its NFT identity, and
the hub and the peers check with its public key. Every signature covers a purpose and a message
under a fixed domain, so a signature made to log in can never pass as a signed block.

Signatures are 64 bytes (r then s, low s) in lower-case hexadecimal; the nonce is derived from
the secret and the digest (HMAC-SHA256), so the same message never gets two nonces."""
import hashlib
import hmac
import json
import re

from . import keys

_P = keys._P
_N = keys._N
_G = keys._G
PURPOSES = ("hub-auth", "block", "register")
_HEX64 = re.compile(r"[0-9a-f]{64}")
_SIG = re.compile(r"[0-9a-f]{128}")
_PUBKEY = re.compile(r"0[23][0-9a-f]{64}")


def _mul(k, point):
    result = None
    while k:
        if k & 1:
            result = keys._add(result, point)
        point = keys._add(point, point)
        k >>= 1
    return result


def digest(purpose, message):
    if purpose not in PURPOSES:
        raise ValueError("unknown signing purpose")
    return hashlib.sha256(b"wisps-hub\x00" + purpose.encode() + b"\x00" + message.encode("utf-8")).digest()


def sign(secret, purpose, message):
    z = int.from_bytes(digest(purpose, message), "big")
    d = int.from_bytes(secret, "big")
    counter = 0
    while True:
        k = int.from_bytes(hmac.new(secret, digest(purpose, message) + bytes([counter]), hashlib.sha256).digest(),
                           "big") % _N
        counter += 1
        if k == 0:
            continue
        r = _mul(k, _G)[0] % _N
        if r == 0:
            continue
        s = pow(k, -1, _N) * (z + r * d) % _N
        if s == 0:
            continue
        s = min(s, _N - s)
        return r.to_bytes(32, "big").hex() + s.to_bytes(32, "big").hex()


def _point(pubkey_hex):
    raw = bytes.fromhex(pubkey_hex)
    x = int.from_bytes(raw[1:], "big")
    if x >= _P:
        return None
    y = pow((pow(x, 3, _P) + 7) % _P, (_P + 1) // 4, _P)
    if (y * y - x ** 3 - 7) % _P:
        return None
    if (y & 1) != (raw[0] & 1):
        y = _P - y
    return x, y


def verify(pubkey_hex, purpose, message, signature):
    """True only for a well-formed signature by this key over this purpose and message, in the
    one form sign() makes (low s)."""
    if not isinstance(pubkey_hex, str) or not _PUBKEY.fullmatch(pubkey_hex):
        return False
    if not isinstance(signature, str) or not _SIG.fullmatch(signature) or not isinstance(message, str):
        return False
    point = _point(pubkey_hex)
    if point is None:
        return False
    r, s = int(signature[:64], 16), int(signature[64:], 16)
    # Only the low s: (r, N - s) verifies as well, and a hub could pass that off as another block.
    if not (0 < r < _N and 0 < s <= _N // 2):
        return False
    z = int.from_bytes(digest(purpose, message), "big")
    w = pow(s, -1, _N)
    found = keys._add(_mul(z * w % _N, _G), _mul(r * w % _N, point))
    return found is not None and found[0] % _N == r


def canonical(value):
    """The canonical JSON text of a block's content: sorted keys, no spaces, UTF-8 kept."""
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def content_hash(content):
    return hashlib.sha256(canonical(content).encode("utf-8")).hexdigest()


def is_hex64(text):
    return isinstance(text, str) and bool(_HEX64.fullmatch(text))


def is_pubkey(text):
    return isinstance(text, str) and bool(_PUBKEY.fullmatch(text))
