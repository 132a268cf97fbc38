"""secp256k1 keys for the stand-in's wallets and identities, on the `cryptography` library:
compressed public keys, the key hash of an address, and ECDSA signatures over a 32-byte digest
(low S, as the chain's standard rules ask)."""
import hashlib

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.utils import (Prehashed, decode_dss_signature,
                                                             encode_dss_signature)
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

# The order of the curve's group: secrets are 1 .. N-1.
N = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141
_CURVE = ec.SECP256K1()
_DIGEST = ec.ECDSA(Prehashed(hashes.SHA256()))


def valid_secret(secret):
    return len(secret) == 32 and 0 < int.from_bytes(secret, "big") < N


def _private(secret):
    if not valid_secret(secret):
        raise ValueError("secret out of range")
    return ec.derive_private_key(int.from_bytes(secret, "big"), _CURVE)


def public_key(secret):
    """The compressed public key (33 bytes) of a 32-byte secret."""
    return _private(secret).public_key().public_bytes(Encoding.X962, PublicFormat.CompressedPoint)


def new_secret():
    return ec.generate_private_key(_CURVE).private_numbers().private_value.to_bytes(32, "big")


def hash160(data):
    return hashlib.new("ripemd160", hashlib.sha256(data).digest()).digest()


def sign_digest(secret, digest):
    """(r, s) of an ECDSA signature over a 32-byte digest, s in the lower half."""
    r, s = decode_dss_signature(_private(secret).sign(digest, _DIGEST))
    return r, min(s, N - s)


def der(r, s):
    return encode_dss_signature(r, s)


def verify_digest(pubkey, digest, r, s):
    """True only when (r, s) is this compressed key's signature over the digest."""
    try:
        key = ec.EllipticCurvePublicKey.from_encoded_point(_CURVE, pubkey)
        key.verify(encode_dss_signature(r, s), digest, _DIGEST)
        return True
    except (InvalidSignature, ValueError):
        return False
