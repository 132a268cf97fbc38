"""Encryption of an account's private data under its master password.

The key comes from the password through scrypt with the account's own salt. With the standard
library alone the cipher is HMAC-SHA256 in counter mode (a keystream from a pseudo-random
function), sealed encrypt-then-MAC with a second key: a fresh 16-byte nonce per message, the tag
over the nonce and the ciphertext, checked in constant time before anything is decrypted.

A sealed value is a JSON object {"ciphertext", "nonce", "tag"} (base64 texts).
"""
import base64
import hashlib
import hmac
import json
import os

_SCRYPT = {"n": 2 ** 14, "r": 8, "p": 1}
_LABEL = b"wisps-seal-v1"


class SealError(Exception):
    """The sealed value was changed, is malformed, or belongs to another key."""


def new_salt():
    return base64.b64encode(os.urandom(16)).decode("ascii")


class Key:
    def __init__(self, password, salt):
        material = hashlib.scrypt(password.encode("utf-8"), salt=base64.b64decode(salt), dklen=64, **_SCRYPT)
        self._enc, self._mac = material[:32], material[32:]

    def _keystream_xor(self, nonce, data):
        blocks = (len(data) + 31) // 32
        stream = b"".join(hmac.new(self._enc, nonce + i.to_bytes(8, "big"), hashlib.sha256).digest()
                          for i in range(blocks))[:len(data)]
        mixed = int.from_bytes(data, "big") ^ int.from_bytes(stream, "big")
        return mixed.to_bytes(len(data), "big")

    def _tag(self, nonce, ciphertext):
        return hmac.new(self._mac, _LABEL + nonce + ciphertext, hashlib.sha256).digest()

    def seal(self, plaintext):
        """Bytes or text in, the sealed object out."""
        if isinstance(plaintext, str):
            plaintext = plaintext.encode("utf-8")
        nonce = os.urandom(16)
        ciphertext = self._keystream_xor(nonce, plaintext)
        return {"ciphertext": _b64(ciphertext), "nonce": _b64(nonce), "tag": _b64(self._tag(nonce, ciphertext))}

    def open(self, sealed):
        """The plaintext bytes of a sealed object; SealError when it does not check out."""
        try:
            nonce, ciphertext = _unb64(sealed["nonce"]), _unb64(sealed["ciphertext"])
            tag = _unb64(sealed["tag"])
        except (KeyError, TypeError, ValueError) as e:
            raise SealError("malformed sealed value") from e
        if len(nonce) != 16 or not hmac.compare_digest(tag, self._tag(nonce, ciphertext)):
            raise SealError("sealed value does not match its key")
        return self._keystream_xor(nonce, ciphertext)

    def seal_json(self, value):
        return json.dumps(self.seal(json.dumps(value, ensure_ascii=False)))

    def open_json(self, text):
        try:
            sealed = json.loads(text)
        except ValueError as e:
            raise SealError("malformed sealed value") from e
        return json.loads(self.open(sealed).decode("utf-8"))


def _b64(data):
    return base64.b64encode(data).decode("ascii")


def _unb64(text):
    return base64.b64decode(text.encode("ascii"), validate=True)
