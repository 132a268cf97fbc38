"""Spending coins of a pay-to-script-hash wallet on Bitcoin Cash: the signature hash of an input
(SIGHASH_ALL with the fork id, the BIP143-style digest the chain uses), ECDSA signatures in DER
with the hash type appended, and transactions that pay from a wallet's coins with change back.

The network's relay rules bind every transaction built here: a fee of at least one satoshi per
byte of the final transaction, no output under the dust limit, and at most the standard size.
Coins are chosen (largest first, until the amount and its fee are covered), never all spent at
once; a sweep of more coins than one transaction holds goes out as several.

Coins here carry no tokens; outputs may (the hash covers each output as it goes on the wire)."""
import hashlib

from . import keys, mint

SIGHASH_ALL_FORKID = 0x41
DUST = 546
MIN_FEE = 500  # a floor under the size-based fee: what the wallets' small spends have always paid
FEE_PER_BYTE = 1  # the network's minimum relay fee
MAX_STANDARD_SIZE = 100_000  # bytes: nodes relay nothing larger
SIGNATURE_PUSH = 1 + 72 + 1  # push opcode, DER signature at its longest, hash type

INSUFFICIENT = "Insufficient balance"


class TooLarge(ValueError):
    """The spend needs more coins than one standard transaction holds; `most` is the largest
    amount one transaction of these coins can pay."""

    def __init__(self, most):
        super().__init__("This spend needs more coins than one transaction can hold: at most %d sats can be sent "
                         "at once" % most)
        self.most = most


def _hash256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


class Digests:
    """What every input's signature hash shares (the hashes of all outpoints, all sequence numbers
    and all outputs), computed once per transaction: signing n inputs costs n, not n squared."""

    def __init__(self, tx):
        inputs = tx["inputs"]
        self.tx = tx
        self.prevouts = _hash256(b"".join(i["outpointTransactionHash"][::-1] + i["outpointIndex"].to_bytes(4, "little")
                                          for i in inputs))
        self.sequences = _hash256(b"".join(i["sequenceNumber"].to_bytes(4, "little") for i in inputs))
        self.outputs = _hash256(b"".join(mint.encode_output(o) for o in tx["outputs"]))

    def signature_hash(self, index, covered_bytecode, value, hash_type=SIGHASH_ALL_FORKID):
        """The digest input `index`'s signature covers, for SIGHASH_ALL | FORKID."""
        this = self.tx["inputs"][index]
        preimage = (self.tx["version"].to_bytes(4, "little") + self.prevouts + self.sequences
                    + this["outpointTransactionHash"][::-1] + this["outpointIndex"].to_bytes(4, "little")
                    + mint.varint(len(covered_bytecode)) + covered_bytecode + int(value).to_bytes(8, "little")
                    + this["sequenceNumber"].to_bytes(4, "little") + self.outputs
                    + self.tx["locktime"].to_bytes(4, "little") + hash_type.to_bytes(4, "little"))
        return _hash256(preimage)


def sign_input(secret, tx, index, covered_bytecode, value, digests=None):
    """The input's signature as a script pushes it: DER, then the hash type. Pass the
    transaction's `digests` when signing several of its inputs."""
    digest = (digests or Digests(tx)).signature_hash(index, covered_bytecode, value)
    r, s = keys.sign_digest(secret, digest)
    return keys.der(r, s) + bytes([SIGHASH_ALL_FORKID])


# ---- sizes and fees ----

def input_size(unlocking_size):
    return 32 + 4 + len(mint.varint(unlocking_size)) + unlocking_size + 4


def output_size(locking):
    return 8 + len(mint.varint(len(locking))) + len(locking)


class Shape:
    """What a transaction holds besides the wallet's coins and the outputs being paid: the size of
    each of the wallet's unlocking bytecodes, and other inputs and outputs (their sizes) that
    another wallet adds, such as an owner's coin spent alongside and paid back whole."""

    def __init__(self, unlocking_size, other_inputs=(), other_outputs=()):
        self.unlocking_size = unlocking_size
        self.other_inputs = [input_size(n) for n in other_inputs]
        self.other_outputs = [output_size(locking) for locking in other_outputs]

    def size(self, coins, outputs):
        """The bytes of a transaction of `coins` of the wallet and `outputs` (locking bytecodes)."""
        inputs = coins + len(self.other_inputs)
        outs = len(outputs) + len(self.other_outputs)
        return (4 + len(mint.varint(inputs)) + coins * input_size(self.unlocking_size) + sum(self.other_inputs)
                + len(mint.varint(outs)) + sum(output_size(o) for o in outputs) + sum(self.other_outputs) + 4)


def fee_for(size):
    return max(MIN_FEE, size * FEE_PER_BYTE)


def _transaction(coins, outputs):
    inputs = [{"outpointTransactionHash": bytes.fromhex(txid), "outpointIndex": index, "sequenceNumber": 0xFFFFFFFF,
               "unlockingBytecode": b""} for txid, index, _ in coins]
    return {"version": 2, "inputs": inputs, "outputs": list(outputs), "locktime": 0}


def _largest_first(coins):
    return sorted(coins, key=lambda c: (-c[2], c[0], c[1]))


def build(coins, outputs, change_locking, shape):
    """An unsigned transaction paying `outputs` from some of `coins` ([(txid, index, value)], all
    the wallet's), the rest less the fee back to `change_locking` when that is not dust: (tx, the
    coins it spends, fee). ValueError(INSUFFICIENT) when the coins do not cover it, TooLarge when
    they would only in a transaction over the standard size, ValueError for a dust output."""
    if any(int(o["valueSatoshis"]) < DUST for o in outputs):
        raise ValueError("The amount is below the dust limit of %d sats" % DUST)
    paid = sum(int(o["valueSatoshis"]) for o in outputs)
    lockings = [o["lockingBytecode"] for o in outputs]
    chosen, total = [], 0
    for coin in _largest_first(coins):
        chosen.append(coin)
        total += coin[2]
        with_change = shape.size(len(chosen), lockings + [change_locking])
        if shape.size(len(chosen), lockings) > MAX_STANDARD_SIZE:
            raise TooLarge(_most(coins, lockings, shape))
        fee = fee_for(with_change)
        if total - paid - fee >= DUST and with_change <= MAX_STANDARD_SIZE:
            change = {"lockingBytecode": change_locking, "valueSatoshis": total - paid - fee}
            return _transaction(chosen, list(outputs) + [change]), chosen, fee
        if total - paid >= fee_for(shape.size(len(chosen), lockings)):
            # What is left is less than a change output worth keeping: it goes to the miners.
            return _transaction(chosen, outputs), chosen, total - paid
    raise ValueError(INSUFFICIENT)


def _most(coins, lockings, shape):
    """The largest amount one standard transaction of these coins pays to `lockings`."""
    chosen, total = 0, 0
    for coin in _largest_first(coins):
        if shape.size(chosen + 1, lockings) > MAX_STANDARD_SIZE:
            break
        chosen, total = chosen + 1, total + coin[2]
    return max(0, total - fee_for(shape.size(chosen, lockings)))


def sweeps(coins, pay_locking, shape):
    """Unsigned transactions that move every coin worth moving to `pay_locking`, each under the
    standard size and with one output: [(tx, its coins, amount, fee)]. A group of coins worth less
    than its fee and a dust output stays where it is."""
    most = 1
    while shape.size(most + 1, [pay_locking]) <= MAX_STANDARD_SIZE:
        most += 1
    ordered = _largest_first(coins)
    found = []
    for start in range(0, len(ordered), most):
        group = ordered[start:start + most]
        fee = fee_for(shape.size(len(group), [pay_locking]))
        amount = sum(value for _, _, value in group) - fee
        if amount >= DUST:
            found.append((_transaction(group, [{"lockingBytecode": pay_locking, "valueSatoshis": amount}]), group,
                          amount, fee))
    return found


def transaction_fee(tx, spent_values):
    """What the inputs bring (`spent_values`, in input order) less what the outputs pay."""
    return sum(spent_values) - sum(int(o["valueSatoshis"]) for o in tx["outputs"])
