"""Spending coins of a pay-to-script-hash wallet on Bitcoin Cash: the signature hash of an input
(SIGHASH_ALL with the fork id, the BIP143-style digest the chain uses), ECDSA signatures in DER
with the hash type appended, and a transaction that pays from given coins with change back.

Coins here carry no tokens; outputs may (the hash covers each output as it goes on the wire)."""
import hashlib

from . import keys, mint

SIGHASH_ALL_FORKID = 0x41
DUST = 546
MIN_FEE = 500  # at least 1 satoshi a byte for the wallets' one- and two-input spends


def _hash256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def signature_hash(tx, index, covered_bytecode, value, hash_type=SIGHASH_ALL_FORKID):
    """The digest an input's signature covers, for SIGHASH_ALL | FORKID."""
    inputs = tx["inputs"]
    prevouts = b"".join(i["outpointTransactionHash"][::-1] + i["outpointIndex"].to_bytes(4, "little") for i in inputs)
    sequences = b"".join(i["sequenceNumber"].to_bytes(4, "little") for i in inputs)
    outputs = b"".join(mint.encode_output(o) for o in tx["outputs"])
    this = inputs[index]
    preimage = (tx["version"].to_bytes(4, "little") + _hash256(prevouts) + _hash256(sequences)
                + this["outpointTransactionHash"][::-1] + this["outpointIndex"].to_bytes(4, "little")
                + mint.varint(len(covered_bytecode)) + covered_bytecode + int(value).to_bytes(8, "little")
                + this["sequenceNumber"].to_bytes(4, "little") + _hash256(outputs)
                + tx["locktime"].to_bytes(4, "little") + hash_type.to_bytes(4, "little"))
    return _hash256(preimage)


def sign_input(secret, tx, index, covered_bytecode, value):
    """The input's signature as a script pushes it: DER, then the hash type."""
    r, s = keys.sign_digest(secret, signature_hash(tx, index, covered_bytecode, value))
    return keys.der(r, s) + bytes([SIGHASH_ALL_FORKID])


def estimated_fee(inputs, outputs, unlocking_size):
    size = 10 + inputs * (41 + unlocking_size) + sum(9 + len(o["lockingBytecode"]) for o in outputs)
    return max(MIN_FEE, size)


def build(coins, locking, outputs, change_locking, unlocking_size):
    """An unsigned transaction spending every one of `coins` ([(txid, index, value)], all paying
    `locking`) to `outputs`, the rest less the fee to `change_locking` when it is not dust.
    (tx, fee); ValueError("Insufficient balance") when the coins do not cover it."""
    total = sum(value for _, _, value in coins)
    paid = sum(int(o["valueSatoshis"]) for o in outputs)
    fee = estimated_fee(len(coins), outputs + [{"lockingBytecode": change_locking}], unlocking_size)
    if not coins or paid + fee > total:
        raise ValueError("Insufficient balance")
    outputs = list(outputs)
    if total - paid - fee >= DUST:
        outputs.append({"lockingBytecode": change_locking, "valueSatoshis": total - paid - fee})
    else:
        fee = total - paid  # dust goes to the miners, as every wallet does
    inputs = [{"outpointTransactionHash": bytes.fromhex(txid), "outpointIndex": index, "sequenceNumber": 0xFFFFFFFF,
               "unlockingBytecode": b""} for txid, index, _ in coins]
    return {"version": 2, "inputs": inputs, "outputs": outputs, "locktime": 0}, fee
