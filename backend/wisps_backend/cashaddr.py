"""Bitcoin Cash addresses in the CashAddr form: "prefix:payload" with a BCH checksum.

Types: 0 pay-to-public-key-hash, 1 pay-to-script-hash, 2 and 3 the same two for wallets that
accept tokens (the "z" and "r" addresses).
"""
from .errors import BackendError

CHARSET = "qpzry9x8gf2tvdw0s3jn54khce6mua7l"
PREFIXES = {"bitcoincash": "mainnet", "bchtest": "testnet", "bchreg": "regtest"}
P2PKH, P2SH, TOKEN_P2PKH, TOKEN_P2SH = 0, 1, 2, 3
_SIZES = {20: 0, 24: 1, 28: 2, 32: 3, 40: 4, 48: 5, 56: 6, 64: 7}
_GENERATORS = (0x98F2BC8E61, 0x79B76D99E2, 0xF33E5FB3C4, 0xAE2EABE2A8, 0x1E4F43E470)


def _polymod(values):
    c = 1
    for value in values:
        top = c >> 35
        c = ((c & 0x07FFFFFFFF) << 5) ^ value
        for bit, generator in enumerate(_GENERATORS):
            if top & (1 << bit):
                c ^= generator
    return c ^ 1


def _prefix_values(prefix):
    return [ord(ch) & 0x1F for ch in prefix] + [0]


def _regroup(data, source, target, pad):
    acc, bits, out = 0, 0, []
    for value in data:
        acc = (acc << source) | value
        bits += source
        while bits >= target:
            bits -= target
            out.append((acc >> bits) & ((1 << target) - 1))
    if pad and bits:
        out.append((acc << (target - bits)) & ((1 << target) - 1))
    elif not pad and (bits >= source or (acc << (target - bits)) & ((1 << target) - 1)):
        raise ValueError("bad padding")
    return out


def encode(prefix, kind, payload):
    version = (kind << 3) | _SIZES[len(payload)]
    data = _regroup(bytes([version]) + payload, 8, 5, True)
    checksum = _polymod(_prefix_values(prefix) + data + [0] * 8)
    data += [(checksum >> (5 * (7 - i))) & 0x1F for i in range(8)]
    return prefix + ":" + "".join(CHARSET[v] for v in data)


def decode(address):
    """(prefix, type, hash) of a CashAddr address; BackendError("Invalid wallet address")."""
    try:
        if address.lower() != address and address.upper() != address:
            raise ValueError("mixed case")
        text = address.lower()
        prefix, _, payload = text.rpartition(":")
        prefix = prefix or "bitcoincash"
        if prefix not in PREFIXES or len(payload) < 8:
            raise ValueError("unknown prefix")
        values = [CHARSET.index(ch) for ch in payload]
        if _polymod(_prefix_values(prefix) + values) != 0:
            raise ValueError("checksum")
        data = bytes(_regroup(values[:-8], 5, 8, False))
        version, body = data[0], data[1:]
        if version & 0x80 or _SIZES.get(len(body)) != version & 0x07:
            raise ValueError("size")
        return prefix, version >> 3, body
    except (ValueError, IndexError):
        raise BackendError("Invalid wallet address") from None
