"""secp256k1 keys for the stand-in's wallets and identities, on the `cryptography` library:
compressed public keys, the key hash of an address, and ECDSA signatures over a 32-byte digest
(low S, as the chain's standard rules ask)."""
import functools
import hashlib

# The order of the curve's group: secrets are 1 .. N-1.
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141


@functools.cache
def _lib():
    """The cipher library, loaded when a key is first used: it costs the idle backend ~8 MB."""
    from types import SimpleNamespace

    from cryptography.exceptions import InvalidSignature
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.hazmat.primitives.asymmetric.utils import (Prehashed, decode_dss_signature,
                                                                 encode_dss_signature)
    from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat
    return SimpleNamespace(ec=ec, curve=ec.SECP256K1(), digest=ec.ECDSA(Prehashed(hashes.SHA256())),
                           InvalidSignature=InvalidSignature, decode=decode_dss_signature,
                           encode=encode_dss_signature, Encoding=Encoding, PublicFormat=PublicFormat)


def valid_secret(secret):
    return len(secret) == 32 and 0 < int.from_bytes(secret, "big") < N


def _private(secret):
    if not valid_secret(secret):
        raise ValueError("secret out of range")
    lib = _lib()
    return lib.ec.derive_private_key(int.from_bytes(secret, "big"), lib.curve)


def public_key(secret):
    """The compressed public key (33 bytes) of a 32-byte secret."""
    lib = _lib()
    return _private(secret).public_key().public_bytes(lib.Encoding.X962, lib.PublicFormat.CompressedPoint)


def new_secret():
    lib = _lib()
    return lib.ec.generate_private_key(lib.curve).private_numbers().private_value.to_bytes(32, "big")


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


def sign_digest(secret, digest):
    """(r, s) of an ECDSA signature over a 32-byte digest, s in the lower half."""
    lib = _lib()
    r, s = lib.decode(_private(secret).sign(digest, lib.digest))
    return r, min(s, N - s)


def der(r, s):
    return _lib().encode(r, s)


def verify_digest(pubkey, digest, r, s):
    """True only when (r, s) is this compressed key's signature over the digest."""
    lib = _lib()
    try:
        key = lib.ec.EllipticCurvePublicKey.from_encoded_point(lib.curve, pubkey)
        key.verify(lib.encode(r, s), digest, lib.digest)
        return True
    except (lib.InvalidSignature, ValueError):
        return False
