"""ECDSA over secp256k1 for the network hub: a wisp signs with the key of its NFT identity, and
the hub and the peers check with its public key. Every signature covers a purpose and a message
under a fixed domain, so a signature made to log in can never pass as a signed block.

Signatures are 64 bytes (r then s, low s) in lower-case hexadecimal."""
import hashlib
import json
import re

from . import keys

PURPOSES = ("hub-auth", "block", "register")
_HEX64 = re.compile(r"[0-9a-f]{64}")
_SIG = re.compile(r"[0-9a-f]{128}")
_PUBKEY = re.compile(r"0[23][0-9a-f]{64}")


def digest(purpose, message):
    if purpose not in PURPOSES:
        raise ValueError("unknown signing purpose")
    return hashlib.sha256(b"wisps-hub\x00" + purpose.encode() + b"\x00" + message.encode("utf-8")).digest()


def sign(secret, purpose, message):
    r, s = keys.sign_digest(secret, digest(purpose, message))
    return r.to_bytes(32, "big").hex() + s.to_bytes(32, "big").hex()


def verify(pubkey_hex, purpose, message, signature):
    """True only for a well-formed signature by this key over this purpose and message, in the
    one form sign() makes (low s)."""
    if not isinstance(pubkey_hex, str) or not _PUBKEY.fullmatch(pubkey_hex):
        return False
    if not isinstance(signature, str) or not _SIG.fullmatch(signature) or not isinstance(message, str):
        return False
    r, s = int(signature[:64], 16), int(signature[64:], 16)
    # Only the low s: (r, N - s) verifies as well, and a hub could pass that off as another block.
    if not (0 < r < keys.N and 0 < s <= keys.N // 2):
        return False
    return keys.verify_digest(bytes.fromhex(pubkey_hex), digest(purpose, message), r, s)


def canonical(value):
    """The canonical JSON text of a block's content: sorted keys, no spaces, UTF-8 kept."""
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def content_hash(content):
    return hashlib.sha256(canonical(content).encode("utf-8")).hexdigest()


def is_hex64(text):
    return isinstance(text, str) and bool(_HEX64.fullmatch(text))


def is_pubkey(text):
    return isinstance(text, str) and bool(_PUBKEY.fullmatch(text))
