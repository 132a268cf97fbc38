"""Base58 and Base58Check, the text form of private keys (Wallet Import Format), extended keys and
legacy addresses. No packaged library of ours serves it, so it is written out here."""
import hashlib

ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def encode(data):
    number = int.from_bytes(data, "big")
    out = ""
    while number:
        number, digit = divmod(number, 58)
        out = ALPHABET[digit] + out
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + out


def decode(text):
    """The bytes of a Base58 text; ValueError for a character outside the alphabet."""
    number = 0
    for ch in text:
        digit = ALPHABET.find(ch)
        if digit < 0:
            raise ValueError("not a Base58 character")
        number = number * 58 + digit
    body = number.to_bytes((number.bit_length() + 7) // 8, "big")
    return b"\0" * (len(text) - len(text.lstrip("1"))) + body


def _check(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()[:4]


def check_encode(data):
    return encode(data + _check(data))


def check_decode(text):
    """The payload of a Base58Check text; ValueError when it is not one or its checksum is wrong."""
    raw = decode(text)
    if len(raw) < 4 or _check(raw[:-4]) != raw[-4:]:
        raise ValueError("bad Base58Check checksum")
    return raw[:-4]
