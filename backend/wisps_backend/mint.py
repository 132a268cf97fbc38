"""The unsigned transaction that mints a wisp's NFT, as the signing request an external wallet
takes ("bch_signTransaction" parameters), and the chain identity that comes with it.

Shape of the transaction (the page checks the signed result against it):
  input 0   the minting covenant's coin (outpoint index 0, so its transaction id is the new
            token category); its unlocking bytecode is prepared here and must come back as is
  input 1   the owner's coin that pays, pay-to-public-key-hash, left for the wallet to sign
  output 0  the NFT (capability "none", the wisp's commitment) to the owner's address
  output 1  the change back to the owner

The stand-in reaches no chain, so the two coins are derived from the pending id: the request is
well formed and the same for the same pending registration, but no real coin backs it.

In the JSON text, byte strings are written "<Uint8Array: 0x…>" and big integers
"<bigint: …n>", the forms the page revives.
"""
import hashlib
import json

from . import cashaddr
from .errors import BackendError

GENESIS_VALUE = 2_000
FUNDING_VALUE = 100_000
NFT_VALUE = 1_000
FEE = 1_000
FINAL_SEQUENCE = 0xFFFFFFFF

# The minting covenant, pay-to-script-hash (32-byte) of the one-byte script OP_1.
_COVENANT_SCRIPT = b"\x51"


class BigInt(int):
    """An integer written in the big-integer form."""


def _sha256(data):
    return hashlib.sha256(data).digest()


def p2pkh_locking(key_hash):
    return b"\x76\xa9\x14" + key_hash + b"\x88\xac"


def p2sh32_locking(script):
    return b"\xaa\x20" + _sha256(_sha256(script)) + b"\x87"


def push(data):
    if len(data) <= 75:
        return bytes([len(data)]) + data
    if len(data) <= 255:
        return b"\x4c" + bytes([len(data)]) + data  # OP_PUSHDATA1
    raise ValueError("push too long for this builder")


def address_locking(address):
    """The locking bytecode paying `address`; "Invalid wallet address" for anything else."""
    _, kind, payload = cashaddr.decode(address)
    if kind in (cashaddr.P2PKH, cashaddr.TOKEN_P2PKH) and len(payload) == 20:
        return p2pkh_locking(payload)
    if kind in (cashaddr.P2SH, cashaddr.TOKEN_P2SH) and len(payload) == 20:
        return b"\xa9\x14" + payload + b"\x87"
    if kind in (cashaddr.P2SH, cashaddr.TOKEN_P2SH) and len(payload) == 32:
        return b"\xaa\x20" + payload + b"\x87"
    raise BackendError("Invalid wallet address")


def owner_key_hash(user_address):
    """The key hash of the owner's paying address, which must be pay-to-public-key-hash."""
    prefix, kind, payload = cashaddr.decode(user_address)
    if kind not in (cashaddr.P2PKH, cashaddr.TOKEN_P2PKH) or len(payload) != 20:
        raise BackendError("The wallet address must be a pay-to-public-key-hash address")
    return prefix, payload


def owner_or_owners_coin(owner_pubkey):
    """The owner's consent, either way: the owner's signature (with OP_1 before the script), or a
    coin of the owner's own address spent as input 1 of the same transaction (with OP_0), which
    the owner's wallet signs over the whole transaction, as an external wallet does (input 0 is
    the wallet's own coin, whose prepared unlocking bytecode the page checks)."""
    owner = bytes.fromhex(owner_pubkey)
    return (b"\x63" + push(owner) + b"\xac\x67\x51\xc7" + push(p2pkh_locking(_hash160(owner))) + b"\x87\x68")


def _hash160(data):
    return hashlib.new("ripemd160", _sha256(data)).digest()


def wisp_wallet_script(wisp_id, owner_pubkey):
    """The wisp's wallet: a script that names the wisp and needs the owner's consent."""
    return push(bytes.fromhex(wisp_id)) + b"\x75" + owner_or_owners_coin(owner_pubkey)


def legacy_wisp_wallet_script(wisp_id, owner_pubkey):
    """The minted wallets of earlier versions: the owner's signature only."""
    return push(bytes.fromhex(wisp_id)) + b"\x75" + push(bytes.fromhex(owner_pubkey)) + b"\xac"


def identity(pending_id, wisp_id, owner_pubkey, user_address):
    """Category, commitment and addresses of a wisp minted from this pending registration."""
    prefix, key_hash = owner_key_hash(user_address)
    seed = _sha256(b"wisps-mint\x00" + pending_id.encode("ascii"))
    return {
        "category": _sha256(seed + b"genesis-outpoint"),
        "funding_txid": _sha256(seed + b"funding-outpoint"),
        "commitment": bytes.fromhex(wisp_id) + _sha256(bytes.fromhex(owner_pubkey))[:16],
        "key_hash": key_hash,
        "network": cashaddr.PREFIXES[prefix],
        "recipient_address": cashaddr.encode(prefix, cashaddr.TOKEN_P2PKH, key_hash),
        "owner_q_address": cashaddr.encode(prefix, cashaddr.P2PKH, key_hash),
        "wallet_address": cashaddr.encode(prefix, cashaddr.P2SH,
                                          _sha256(_sha256(wisp_wallet_script(wisp_id, owner_pubkey)))),
    }


def transaction(ident):
    """The unsigned transaction and its source outputs, bytes and integers unformatted."""
    owner_lock = p2pkh_locking(ident["key_hash"])
    covenant_input = {"outpointIndex": 0, "outpointTransactionHash": ident["category"],
                      "sequenceNumber": FINAL_SEQUENCE, "unlockingBytecode": push(_COVENANT_SCRIPT)}
    funding_input = {"outpointIndex": 1, "outpointTransactionHash": ident["funding_txid"],
                     "sequenceNumber": FINAL_SEQUENCE, "unlockingBytecode": b""}
    nft = {"lockingBytecode": owner_lock, "valueSatoshis": BigInt(NFT_VALUE),
           "token": {"amount": BigInt(0), "category": ident["category"],
                     "nft": {"capability": "none", "commitment": ident["commitment"]}}}
    change = {"lockingBytecode": owner_lock,
              "valueSatoshis": BigInt(GENESIS_VALUE + FUNDING_VALUE - NFT_VALUE - FEE)}
    tx = {"version": 2, "inputs": [covenant_input, funding_input], "outputs": [nft, change], "locktime": 0}
    sources = [dict(covenant_input, lockingBytecode=p2sh32_locking(_COVENANT_SCRIPT), valueSatoshis=BigInt(GENESIS_VALUE)),
               dict(funding_input, lockingBytecode=owner_lock, valueSatoshis=BigInt(FUNDING_VALUE))]
    return tx, sources


def formatted(value):
    if isinstance(value, bytes):
        return "<Uint8Array: 0x%s>" % value.hex()
    if isinstance(value, BigInt):
        return "<bigint: %dn>" % value
    if isinstance(value, dict):
        return {key: formatted(item) for key, item in value.items()}
    if isinstance(value, list):
        return [formatted(item) for item in value]
    return value


def signing_request(ident, wisp_name):
    """The wallet's "bch_signTransaction" parameters as JSON text."""
    tx, sources = transaction(ident)
    params = {"transaction": tx, "sourceOutputs": sources, "broadcast": False,
              "userPrompt": "Mint the identity NFT of wisp %s" % wisp_name}
    return json.dumps(formatted(params), ensure_ascii=False)


# ---- the transaction's wire encoding ----

def varint(n):
    if n < 0xFD:
        return bytes([n])
    if n <= 0xFFFF:
        return b"\xfd" + n.to_bytes(2, "little")
    if n <= 0xFFFFFFFF:
        return b"\xfe" + n.to_bytes(4, "little")
    return b"\xff" + n.to_bytes(8, "little")


_CAPABILITIES = {"none": 0, "mutable": 1, "minting": 2}


def _token_prefix(token):
    if token is None:
        return b""
    nft, amount = token.get("nft"), int(token.get("amount", 0))
    bits = (0x20 | _CAPABILITIES[nft["capability"]]) if nft else 0
    body = b""
    if nft and nft.get("commitment"):
        bits |= 0x40
        body += varint(len(nft["commitment"])) + nft["commitment"]
    if amount:
        bits |= 0x10
        body += varint(amount)
    return b"\xef" + token["category"][::-1] + bytes([bits]) + body


def encode(tx):
    """The transaction in its wire form, as hex (hashes and categories reversed on the wire)."""
    out = tx["version"].to_bytes(4, "little") + varint(len(tx["inputs"]))
    for i in tx["inputs"]:
        out += i["outpointTransactionHash"][::-1] + i["outpointIndex"].to_bytes(4, "little")
        out += varint(len(i["unlockingBytecode"])) + i["unlockingBytecode"] + i["sequenceNumber"].to_bytes(4, "little")
    out += varint(len(tx["outputs"])) + b"".join(encode_output(o) for o in tx["outputs"])
    return (out + tx["locktime"].to_bytes(4, "little")).hex()


def encode_output(o):
    """One output in its wire form: value, then the token prefix and locking bytecode."""
    script = _token_prefix(o.get("token")) + o["lockingBytecode"]
    return int(o["valueSatoshis"]).to_bytes(8, "little") + varint(len(script)) + script


class _Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise ValueError("transaction ends early")
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def number(self, n):
        return int.from_bytes(self.take(n), "little")

    def varint(self):
        first = self.number(1)
        return {0xFD: lambda: self.number(2), 0xFE: lambda: self.number(4),
                0xFF: lambda: self.number(8)}.get(first, lambda: first)()


def _read_token(script):
    """(token or None, locking bytecode) of an output's script with its token prefix."""
    if not script or script[0] != 0xEF:
        return None, script
    r = _Reader(script[1:])
    category = r.take(32)[::-1]
    bits = r.number(1)
    token = {"amount": 0, "category": category}
    if bits & 0x20:
        names = {v: k for k, v in _CAPABILITIES.items()}
        if bits & 0x0F not in names:
            raise ValueError("unknown token capability")
        token["nft"] = {"capability": names[bits & 0x0F], "commitment": r.take(r.varint()) if bits & 0x40 else b""}
    if bits & 0x10:
        token["amount"] = r.varint()
    return token, r.data[r.at:]


def decode(hex_text):
    """The inverse of encode: a transaction from its wire form. ValueError when it is not one."""
    r = _Reader(bytes.fromhex(hex_text))
    tx = {"version": r.number(4), "inputs": [], "outputs": []}
    for _ in range(r.varint()):
        tx["inputs"].append({"outpointTransactionHash": r.take(32)[::-1], "outpointIndex": r.number(4),
                             "unlockingBytecode": r.take(r.varint()), "sequenceNumber": r.number(4)})
    for _ in range(r.varint()):
        value = r.number(8)
        token, locking = _read_token(r.take(r.varint()))
        output = {"lockingBytecode": locking, "valueSatoshis": value}
        if token is not None:
            output["token"] = token
        tx["outputs"].append(output)
    tx["locktime"] = r.number(4)
    if r.at != len(r.data):
        raise ValueError("bytes after the transaction")
    return tx


def txid(hex_text):
    """The transaction id: double SHA-256 of the bytes, byte-reversed."""
    return _sha256(_sha256(bytes.fromhex(hex_text)))[::-1].hex()
