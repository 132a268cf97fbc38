"""secp256k1 public keys and the key hash of an address, enough for the stand-in's wallets: it
makes keys and checks that a key belongs to an address, but never signs (it reaches no chain)."""
import hashlib
import secrets

_P = 2**256 - 2**32 - 977
_N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
_G = (0x79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798,
      0x483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8)


def _add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0] and (a[1] + b[1]) % _P == 0:
        return None
    if a == b:
        slope = 3 * a[0] * a[0] * pow(2 * a[1], -1, _P) % _P
    else:
        slope = (b[1] - a[1]) * pow(b[0] - a[0], -1, _P) % _P
    x = (slope * slope - a[0] - b[0]) % _P
    return x, (slope * (a[0] - x) - a[1]) % _P


def public_key(secret):
    """The compressed public key (33 bytes) of a 32-byte secret."""
    k = int.from_bytes(secret, "big")
    if not 0 < k < _N:
        raise ValueError("secret out of range")
    point, result = _G, None
    while k:
        if k & 1:
            result = _add(result, point)
        point = _add(point, point)
        k >>= 1
    return bytes([2 + (result[1] & 1)]) + result[0].to_bytes(32, "big")


def new_secret():
    while True:
        secret = secrets.token_bytes(32)
        if 0 < int.from_bytes(secret, "big") < _N:
            return secret


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()
