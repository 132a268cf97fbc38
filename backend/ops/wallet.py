"""Wisps' wallets: balances, proposed spends and owner approvals, owner keys and whitelists,
spends prepared for the owner's external wallet and recorded after their broadcast, and the
one-shot key lookup (the scan lives with the wisp's chain identity).

The stand-in reaches no chain. A wallet is made on first use with a real cash address (the
pay-to-script-hash of a script naming the wisp's key and the owner's) and a starting deposit, so
that a new user can try every flow; every spend it records changes the stored balance. Owner keys
and the wisp's own key are sealed under the account's key and never logged or answered.

A recorded broadcast is recorded once: recording the same transaction id again changes nothing,
and a spend whose approval is under way or done cannot be approved again."""
import hashlib
import json
import os
import re
import secrets

from wisps_backend import account, base58, cashaddr, hd, ids, keys, mint, options, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

STARTING_BALANCE = 1_000_000
FEE = 500
OWNER_FUNDING = 10_000
DUST = 546
_TXID = re.compile(r"[0-9a-f]{64}")
_PUBKEY = re.compile(r"0[23][0-9a-f]{64}")

NOT_OWNER = "The connected wallet does not hold this wisp's owner key"
NO_OWNER_KEY = "No owner key is stored for this wisp"
INSUFFICIENT = "Insufficient balance"


def explorer_url(txid):
    return os.environ.get("WISPS_EXPLORER_TX_URL", "https://blockchair.com/bitcoin-cash/transaction/") + txid


# ---- reading arguments ----

def _amount(value):
    return options.integer(value, "amount", minimum=1, maximum=21_000_000 * 100_000_000)


def locking_bytecode(address):
    """The locking bytecode paying `address`; "Invalid wallet address" for anything else."""
    return mint.address_locking(address)


def _wisp_call(ctx, spec, required=()):
    """The signed-in account, its wisp's row and the options after the user id."""
    acct = account.sign_in(ctx)
    found = options.parse(ctx.args, 1, dict(spec, **{"wisp-id": options.VALUE}), ("wisp-id",) + tuple(required))
    wisp = account.require_wisp(ctx.db(), acct.user_id, ids.wisp_id(found["wisp-id"]))
    return acct, wisp, found


# ---- the wallet ----

def _script(wisp_pubkey, owner_pubkey):
    """Owner alone, or the wisp together with the owner (the stand-in never spends it on a chain)."""
    if not owner_pubkey:
        return mint.push(wisp_pubkey) + b"\xac"
    return (b"\x63" + mint.push(owner_pubkey) + b"\xac\x67\x52" + mint.push(wisp_pubkey) + mint.push(owner_pubkey)
            + b"\x52\xae\x68")


def ensure_wallet(conn, acct, wisp):
    """The wisp's wallet row, made on first use inside a sealing write."""
    row = conn.execute("SELECT * FROM wallets WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()
    if row is not None:
        return row
    secret = keys.new_secret()
    wisp_pubkey = keys.public_key(secret)
    owner = bytes.fromhex(wisp["owner_pubkey"]) if wisp["owner_pubkey"] else b""
    address = wisp["wallet_address"] or cashaddr.encode(
        "bitcoincash", cashaddr.P2SH, hashlib.sha256(hashlib.sha256(_script(wisp_pubkey, owner)).digest()).digest())
    with account.sealing_write(acct, conn):
        row = conn.execute("SELECT * FROM wallets WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()
        if row is not None:
            return row
        conn.execute("INSERT INTO wallets (wisp_id, address, wisp_pubkey, sealed_secret, balance_sats) "
                     "VALUES (?, ?, ?, ?, ?)",
                     (wisp["wisp_id"], address, wisp_pubkey.hex(), acct.seal_json({"secret": secret.hex()}),
                      STARTING_BALANCE))
        _history(conn, wisp["wisp_id"], "deposit", STARTING_BALANCE, 0, None, "Stand-in starting balance",
                 txid=hashlib.sha256(b"wisps-deposit\x00" + address.encode()).hexdigest())
    return conn.execute("SELECT * FROM wallets WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()


def _history(conn, wisp_id, tx_type, amount, fee, counterparty, memo, txid=None):
    txid = txid or secrets.token_hex(32)
    conn.execute("INSERT INTO wallet_history (wisp_id, txid, tx_type, amount, fee, counterparty, memo, timestamp) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 (wisp_id, txid, tx_type, amount, fee, counterparty, memo, int(account.now_seconds() * 1000)))
    return txid


def _spend(conn, wisp_id, tx_type, to_address, amount, memo, txid=None):
    """Takes amount and fee from the balance and records the spend; inside a write."""
    balance = conn.execute("SELECT balance_sats FROM wallets WHERE wisp_id = ?", (wisp_id,)).fetchone()[0]
    if amount + FEE > balance:
        raise BackendError(INSUFFICIENT)
    conn.execute("UPDATE wallets SET balance_sats = ? WHERE wisp_id = ?", (balance - amount - FEE, wisp_id))
    return _history(conn, wisp_id, tx_type, -amount, FEE, to_address, memo, txid)


def _pending(conn, wisp_id):
    rows = conn.execute("SELECT * FROM wallet_pending WHERE wisp_id = ? AND status IN ('pending', 'signing') "
                        "ORDER BY created_at, rowid", (wisp_id,))
    return [{"tx_id": r["tx_id"], "total_amount": r["amount"], "memo": r["memo"], "status": r["status"],
             "outputs": [{"address": r["to_address"], "amount": r["amount"]}]} for r in rows]


@operation("get-wallet-info")
def get_wallet_info(ctx):
    acct, wisp, _ = _wisp_call(ctx, {})
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    return {"success": True, "balance_sats": wallet["balance_sats"], "balance_bch": wallet["balance_sats"] / 1e8,
            "wallet_address": wallet["address"], "owner_pubkey": wisp["owner_pubkey"],
            "wisp_pubkey": wallet["wisp_pubkey"], "pending_transactions": _pending(conn, wisp["wisp_id"])}


@operation("get-wallet-transactions")
def get_wallet_transactions(ctx):
    acct, wisp, found = _wisp_call(ctx, {"limit": options.VALUE, "offset": options.VALUE})
    limit = options.integer(found.get("limit", "20"), "limit", minimum=0, maximum=2**32 - 1)
    offset = options.integer(found.get("offset", "0"), "offset", minimum=0, maximum=2**32 - 1)
    conn = ctx.db()
    ensure_wallet(conn, acct, wisp)
    total = conn.execute("SELECT COUNT(*) FROM wallet_history WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()[0]
    names = {r["wallet_address"]: r["name"] for r in conn.execute(
        "SELECT w.name, l.address AS wallet_address FROM wisps w JOIN wallets l ON l.wisp_id = w.wisp_id "
        "WHERE w.user_id = ?", (acct.user_id,))}
    rows = conn.execute("SELECT * FROM wallet_history WHERE wisp_id = ? ORDER BY timestamp DESC, rowid DESC "
                        "LIMIT ? OFFSET ?", (wisp["wisp_id"], limit, offset)).fetchall()
    confirmed = lambda r: r["tx_type"] == "deposit"  # noqa: E731  the stand-in mines nothing it broadcast
    return {"success": True, "total_count": total, "has_more": offset + len(rows) < total, "transactions": [
        {"txid": r["txid"], "tx_type": r["tx_type"], "amount": r["amount"], "fee": r["fee"],
         "is_confirmed": confirmed(r), "confirmations": 6 if confirmed(r) else 0, "counterparty": r["counterparty"],
         "counterparty_wisp_name": names.get(r["counterparty"]), "memo": r["memo"], "timestamp": r["timestamp"],
         "explorer_url": explorer_url(r["txid"])} for r in rows]}


def _whitelist(conn, wisp_id):
    row = conn.execute("SELECT addresses FROM whitelists WHERE wisp_id = ?", (wisp_id,)).fetchone()
    return json.loads(row["addresses"]) if row else []


def _stored_key(conn, acct, wisp):
    row = conn.execute("SELECT sealed_key FROM owner_keys WHERE user_id = ? AND nft_address = ?",
                       (acct.user_id, wisp["recipient_address"] or "")).fetchone()
    return None if row is None else acct.open_json(row["sealed_key"])


@operation("propose-wallet-tx")
def propose_wallet_tx(ctx):
    acct, wisp, found = _wisp_call(ctx, {"to-address": options.VALUE, "amount-satoshis": options.VALUE,
                                         "memo": options.VALUE}, ("to-address", "amount-satoshis"))
    locking_bytecode(found["to-address"])
    amount = _amount(found["amount-satoshis"])
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    if amount + FEE > wallet["balance_sats"]:
        raise BackendError(INSUFFICIENT)
    automatic = found["to-address"] in _whitelist(conn, wisp["wisp_id"]) and _stored_key(conn, acct, wisp)
    with storage.writing(conn):
        if automatic:
            txid = _spend(conn, wisp["wisp_id"], "wisp_spend", found["to-address"], amount, found.get("memo"))
            return {"success": True, "status": "sent", "txid": txid}
        tx_id = "wtx_" + secrets.token_hex(8)
        conn.execute("INSERT INTO wallet_pending (tx_id, wisp_id, to_address, amount, memo, created_at, status) "
                     "VALUES (?, ?, ?, ?, ?, ?, 'pending')",
                     (tx_id, wisp["wisp_id"], found["to-address"], amount, found.get("memo"), account.now_seconds()))
    return {"success": True, "status": "pending", "tx_id": tx_id}


def _pending_call(ctx, spec=None, required=()):
    acct, wisp, found = _wisp_call(ctx, dict(spec or {}, **{"tx-id": options.VALUE}), ("tx-id",) + required)
    return acct, wisp, found


def _open_pending(conn, wisp, tx_id, allowed=("pending",)):
    row = conn.execute("SELECT * FROM wallet_pending WHERE tx_id = ? AND wisp_id = ?",
                       (tx_id, wisp["wisp_id"])).fetchone()
    if row is None:
        raise BackendError("Pending transaction not found")
    if row["status"] == "approved":
        raise BackendError("This transaction was already approved")
    if row["status"] == "rejected":
        raise BackendError("This transaction was rejected")
    if row["status"] not in allowed:
        raise BackendError("This transaction is being signed in the owner's wallet")
    return row


@operation("reject-wallet-tx")
def reject_wallet_tx(ctx):
    _, wisp, found = _pending_call(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        _open_pending(conn, wisp, found["tx-id"], ("pending", "signing"))
        conn.execute("UPDATE wallet_pending SET status = 'rejected' WHERE tx_id = ?", (found["tx-id"],))
    return {"success": True}


def _approve(ctx, acct, wisp, tx_id):
    conn = ctx.db()
    ensure_wallet(conn, acct, wisp)
    with storage.writing(conn):
        row = _open_pending(conn, wisp, tx_id)
        txid = _spend(conn, wisp["wisp_id"], "wisp_spend", row["to_address"], row["amount"], row["memo"])
        conn.execute("UPDATE wallet_pending SET status = 'approved', txid = ? WHERE tx_id = ?", (txid, tx_id))
    return {"success": True, "txid": txid}


def wif_secret(wif):
    """The 32-byte secret of a private key in Wallet Import Format; BackendError when it is not one."""
    try:
        body = base58.check_decode(wif)
    except ValueError:
        raise BackendError("Invalid WIF private key") from None
    if (len(body) not in (33, 34) or body[0] not in (0x80, 0xEF) or (len(body) == 34 and body[33] != 1)
            or not keys.valid_secret(body[1:33])):
        raise BackendError("Invalid WIF private key")
    return body[1:33]


def _owner_matches(wisp, secret):
    if keys.public_key(secret).hex() != wisp["owner_pubkey"]:
        raise BackendError("This key is not the owner key of this wisp")


@operation("approve-wallet-tx")
def approve_wallet_tx(ctx):
    acct, wisp, found = _pending_call(ctx)
    _owner_matches(wisp, wif_secret(ctx.secret("owner_wif")))
    return _approve(ctx, acct, wisp, found["tx-id"])


@operation("approve-wallet-tx-stored-key")
def approve_wallet_tx_stored_key(ctx):
    acct, wisp, found = _pending_call(ctx)
    if _stored_key(ctx.db(), acct, wisp) is None:
        raise BackendError(NO_OWNER_KEY)
    return _approve(ctx, acct, wisp, found["tx-id"])


@operation("owner-withdraw")
def owner_withdraw(ctx):
    acct, wisp, found = _wisp_call(ctx, {"to-address": options.VALUE, "amount-satoshis": options.VALUE},
                                   ("to-address", "amount-satoshis"))
    locking_bytecode(found["to-address"])
    amount = _amount(found["amount-satoshis"])
    conn = ctx.db()
    wif = ctx.secret("owner_wif", required=False) or ""
    if wif:
        _owner_matches(wisp, wif_secret(wif))
    elif _stored_key(conn, acct, wisp) is None:
        raise BackendError(NO_OWNER_KEY)
    ensure_wallet(conn, acct, wisp)
    with storage.writing(conn):
        txid = _spend(conn, wisp["wisp_id"], "withdrawal", found["to-address"], amount, "Owner withdrawal")
    return {"success": True, "txid": txid}


@operation("sweep-wisp-wallet")
def sweep_wisp_wallet(ctx):
    acct = account.sign_in(ctx)
    options.no_more(ctx.args, 3)
    wisp = account.require_wisp(ctx.db(), acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    address = ctx.arg(2, "sweep_address")
    locking_bytecode(address)
    conn = ctx.db()
    ensure_wallet(conn, acct, wisp)
    with storage.writing(conn):
        balance = conn.execute("SELECT balance_sats FROM wallets WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()[0]
        if balance - FEE < DUST:
            return {"success": False, "swept_sats": 0, "error": "Nothing to sweep"}
        _spend(conn, wisp["wisp_id"], "withdrawal", address, balance - FEE, "Sweep")
    return {"success": True, "swept_sats": balance - FEE}


# ---- owner keys and whitelists ----

def _nft_address(ctx):
    return options.parse(ctx.args, 1, {"nft-address": options.VALUE}, ("nft-address",))["nft-address"]


def controls(secret, address):
    """Whether the key pays and spends at `address`: the same public-key hash, token-aware form or not."""
    try:
        _, kind, payload = cashaddr.decode(address)
    except BackendError:
        return False
    return kind in (cashaddr.P2PKH, cashaddr.TOKEN_P2PKH) and payload == keys.hash160(keys.public_key(secret))


def _store_key(ctx, acct, secret):
    nft_address = _nft_address(ctx)
    if not controls(secret, nft_address):
        return {"success": False, "error": "This key does not control the owner address %s" % nft_address}
    conn = ctx.db()
    acct.unlock()
    with account.sealing_write(acct, conn):
        conn.execute("INSERT OR REPLACE INTO owner_keys (user_id, nft_address, sealed_key) VALUES (?, ?, ?)",
                     (acct.user_id, nft_address, acct.seal_json({"secret": secret.hex()})))
    return {"success": True}


@operation("save-owner-key")
def save_owner_key(ctx):
    acct = account.sign_in(ctx)
    try:
        secret = wif_secret(ctx.secret("owner_wif").strip())
    except BackendError as e:
        return {"success": False, "error": e.message}
    return _store_key(ctx, acct, secret)


@operation("import-seed-phrase")
def import_seed_phrase(ctx):
    """The key of the first receiving address of a standard wallet with this phrase."""
    acct = account.sign_in(ctx)
    try:
        secret = hd.owner_secret(ctx.secret("seed_phrase"))
    except hd.PhraseError as e:
        return {"success": False, "error": str(e)}
    return _store_key(ctx, acct, secret)


@operation("delete-owner-key")
def delete_owner_key(ctx):
    acct = account.sign_in(ctx)
    nft_address = _nft_address(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        gone = conn.execute("DELETE FROM owner_keys WHERE user_id = ? AND nft_address = ?",
                            (acct.user_id, nft_address)).rowcount
    return {"success": True, "deleted": bool(gone)}


@operation("get-wallet-security")
def get_wallet_security(ctx):
    acct = account.sign_in(ctx)
    options.no_more(ctx.args, 1)
    conn = ctx.db()
    addresses = [r["nft_address"] for r in conn.execute(
        "SELECT nft_address FROM owner_keys WHERE user_id = ? ORDER BY nft_address", (acct.user_id,))]
    whitelists = {r["wisp_id"]: json.loads(r["addresses"]) for r in conn.execute(
        "SELECT l.wisp_id, l.addresses FROM whitelists l JOIN wisps w ON w.wisp_id = l.wisp_id "
        "WHERE w.user_id = ? ORDER BY l.wisp_id", (acct.user_id,))}
    return {"success": True, "addresses_with_keys": addresses, "whitelists": whitelists}


@operation("update-whitelist")
def update_whitelist(ctx):
    _, wisp, found = _wisp_call(ctx, {"whitelist": options.VALUE}, ("whitelist",))
    try:
        addresses = json.loads(found["whitelist"])
    except ValueError:
        addresses = None
    if not isinstance(addresses, list) or not all(isinstance(a, str) for a in addresses):
        raise BackendError("The whitelist must be a JSON list of addresses")
    for address in addresses:
        locking_bytecode(address)
    conn = ctx.db()
    with storage.writing(conn):
        conn.execute("INSERT OR REPLACE INTO whitelists (wisp_id, addresses) VALUES (?, ?)",
                     (wisp["wisp_id"], json.dumps(addresses)))
    return {"success": True, "whitelist": addresses}


# ---- spends signed in the owner's external wallet ----

def _owner_check(wisp, owner_address):
    """The signing wallet's address must be the owner's: its key hash is hash160 of the owner key."""
    _, kind, payload = cashaddr.decode(owner_address)
    if kind not in (cashaddr.P2PKH, cashaddr.TOKEN_P2PKH) or not wisp["owner_pubkey"]:
        raise BackendError(NOT_OWNER)
    if keys.hash160(bytes.fromhex(wisp["owner_pubkey"])) != payload:
        raise BackendError(NOT_OWNER)
    return payload


def signing_request(wallet, wisp, owner_hash, to_address, amount, prompt):
    """The wallet's "bch_signTransaction" parameters as JSON text: input 0 spends the wisp's wallet
    on the owner's path (its unlocking bytecode prepared here), input 1 is the owner's coin that
    pays the fee, which the owner's wallet signs."""
    balance = wallet["balance_sats"]
    if amount + FEE > balance:
        raise BackendError(INSUFFICIENT)
    wisp_pubkey = bytes.fromhex(wallet["wisp_pubkey"])
    owner = bytes.fromhex(wisp["owner_pubkey"])
    script = _script(wisp_pubkey, owner)
    seed = hashlib.sha256(b"wisps-wallet\x00" + wallet["address"].encode() + balance.to_bytes(8, "big")).digest()
    owner_lock = mint.p2pkh_locking(owner_hash)
    covenant = {"outpointIndex": 0, "outpointTransactionHash": seed, "sequenceNumber": mint.FINAL_SEQUENCE,
                "unlockingBytecode": b"\x51" + mint.push(script)}
    funding = {"outpointIndex": 1, "outpointTransactionHash": hashlib.sha256(seed + b"owner").digest(),
               "sequenceNumber": mint.FINAL_SEQUENCE, "unlockingBytecode": b""}
    outputs = [{"lockingBytecode": locking_bytecode(to_address), "valueSatoshis": mint.BigInt(amount)}]
    change = balance - amount - FEE
    if change >= DUST:
        outputs.append({"lockingBytecode": locking_bytecode(wallet["address"]), "valueSatoshis": mint.BigInt(change)})
    outputs.append({"lockingBytecode": owner_lock, "valueSatoshis": mint.BigInt(OWNER_FUNDING)})
    tx = {"version": 2, "inputs": [covenant, funding], "outputs": outputs, "locktime": 0}
    sources = [dict(covenant, lockingBytecode=locking_bytecode(wallet["address"]), valueSatoshis=mint.BigInt(balance)),
               dict(funding, lockingBytecode=owner_lock, valueSatoshis=mint.BigInt(OWNER_FUNDING))]
    params = {"transaction": tx, "sourceOutputs": sources, "broadcast": False, "userPrompt": prompt}
    return json.dumps(mint.formatted(params), ensure_ascii=False)


@operation("prepare-owner-withdraw-wc")
def prepare_owner_withdraw_wc(ctx):
    acct, wisp, found = _wisp_call(ctx, {"to-address": options.VALUE, "amount-satoshis": options.VALUE,
                                         "owner-address": options.VALUE},
                                   ("to-address", "amount-satoshis", "owner-address"))
    amount = _amount(found["amount-satoshis"])
    owner_hash = _owner_check(wisp, found["owner-address"])
    wallet = ensure_wallet(ctx.db(), acct, wisp)
    try:
        request = signing_request(wallet, wisp, owner_hash, found["to-address"], amount,
                                  "Withdraw %d sats from wisp %s" % (amount, wisp["name"]))
    except BackendError as e:
        return {"success": False, "error": e.message}
    return {"success": True, "wc_transaction": request}


@operation("prepare-approve-tx-wc")
def prepare_approve_tx_wc(ctx):
    acct, wisp, found = _pending_call(ctx, {"owner-address": options.VALUE}, ("owner-address",))
    owner_hash = _owner_check(wisp, found["owner-address"])
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    with storage.writing(conn):
        row = _open_pending(conn, wisp, found["tx-id"], ("pending", "signing"))
        request = signing_request(wallet, wisp, owner_hash, row["to_address"], row["amount"],
                                  "Approve a spend of %d sats by wisp %s" % (row["amount"], wisp["name"]))
        conn.execute("UPDATE wallet_pending SET status = 'signing' WHERE tx_id = ?", (found["tx-id"],))
    return {"success": True, "wc_transaction": request}


@operation("record-wallet-broadcast")
def record_wallet_broadcast(ctx):
    acct, wisp, found = _wisp_call(ctx, {"txid": options.VALUE, "to-address": options.VALUE,
                                         "amount-satoshis": options.VALUE, "memo": options.VALUE},
                                   ("txid", "to-address", "amount-satoshis"))
    txid = found["txid"].lower()
    if not _TXID.fullmatch(txid):
        raise BackendError("Invalid transaction id: expected 64 hexadecimal digits")
    amount = _amount(found["amount-satoshis"])
    conn = ctx.db()
    ensure_wallet(conn, acct, wisp)
    with storage.writing(conn):
        if conn.execute("SELECT 1 FROM wallet_history WHERE wisp_id = ? AND txid = ?",
                        (wisp["wisp_id"], txid)).fetchone():
            return {"success": True, "txid": txid, "already_recorded": True}
        approved = conn.execute("SELECT tx_id FROM wallet_pending WHERE wisp_id = ? AND status = 'signing' AND "
                                "to_address = ? AND amount = ? ORDER BY created_at, rowid LIMIT 1",
                                (wisp["wisp_id"], found["to-address"], amount)).fetchone()
        balance = conn.execute("SELECT balance_sats FROM wallets WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()[0]
        # The money has left on the chain already: the record follows it even past a stale balance.
        conn.execute("UPDATE wallets SET balance_sats = ? WHERE wisp_id = ?",
                     (max(0, balance - amount - FEE), wisp["wisp_id"]))
        _history(conn, wisp["wisp_id"], "wisp_spend" if approved else "withdrawal", -amount, FEE,
                 found["to-address"], found.get("memo"), txid)
        if approved:
            conn.execute("UPDATE wallet_pending SET status = 'approved', txid = ? WHERE tx_id = ?",
                         (txid, approved["tx_id"]))
    return {"success": True, "txid": txid, "already_recorded": False}


# ---- one-shot chain queries ----

@operation("resolve-public-key")
def resolve_public_key(ctx):
    ids.user_id(ctx.arg(0, "user_id"))
    address = options.parse(ctx.args, 1, {"address": options.VALUE}, ("address",))["address"]
    _, kind, payload = cashaddr.decode(address)
    if kind in (cashaddr.P2PKH, cashaddr.TOKEN_P2PKH):
        for row in ctx.db().execute("SELECT DISTINCT owner_pubkey FROM wisps WHERE owner_pubkey != ''"):
            # Only a key whose hash is the address's is that address's key.
            if _PUBKEY.fullmatch(row[0]) and keys.hash160(bytes.fromhex(row[0])) == payload:
                return {"success": True, "found": True, "public_key": row[0]}
    return {"success": True, "found": False, "error": "No public key is known for this address"}
