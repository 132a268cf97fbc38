"""Wisps' wallets: balances, proposed spends and owner approvals, owner keys and whitelists,
spends prepared for the owner's external wallet and recorded after their broadcast, and the
one-shot key lookup (the scan lives with the wisp's chain identity).

A wallet is a pay-to-script-hash address made on first use. Its balance and history come from the
chain servers of WISPS_ELECTRUM (its unspent outputs and the transactions that touch it); the
spends the backend can sign itself (with the owner key given or stored, or the wisp's own key
where no owner is named) spend those outputs and are broadcast there. Without chain servers
nothing is made up: the wallet answers that it cannot be read. Owner keys and the wisp's own
key are sealed under the account's key and never logged or answered.

A recorded broadcast is recorded once: recording the same transaction id again changes nothing,
and a spend whose approval is under way or done cannot be approved again."""
import json
import os
import re
import secrets

from wisps_backend import account, base58, cashaddr, electrum, hd, ids, keys, mint, options, spending, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

FEE = spending.MIN_FEE
DUST = spending.DUST
_TXID = re.compile(r"[0-9a-f]{64}")
_PUBKEY = re.compile(r"0[23][0-9a-f]{64}")

NOT_OWNER = "The connected wallet does not hold this wisp's owner key"
NO_OWNER_KEY = "No owner key is stored for this wisp"
INSUFFICIENT = "Insufficient balance"
NO_CHAIN = "No chain server is configured (WISPS_ELECTRUM), so the wallet cannot be read or spent"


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
    """The owner's consent (the owner's signature, or a coin of the owner's spent alongside), or
    the wisp together with the owner; the wisp alone when no owner is named."""
    if not owner_pubkey:
        return mint.push(wisp_pubkey) + b"\xac"
    return (b"\x63" + mint.owner_or_owners_coin(owner_pubkey.hex()) + b"\x67\x52" + mint.push(wisp_pubkey)
            + mint.push(owner_pubkey) + b"\x52\xae\x68")


def _legacy_script(wisp_pubkey, owner_pubkey):
    """Wallets of earlier versions: the owner's signature, or the wisp's with the owner's."""
    return (b"\x63" + mint.push(owner_pubkey) + b"\xac\x67\x52" + mint.push(wisp_pubkey) + mint.push(owner_pubkey)
            + b"\x52\xae\x68")


def ensure_wallet(conn, acct, wisp):
    """The wisp's wallet row, made on first use inside a sealing write."""
    row = storage.wallets.get(conn, wisp["wisp_id"])
    if row is not None:
        return row
    secret = keys.new_secret()
    wisp_pubkey = keys.public_key(secret)
    owner = bytes.fromhex(wisp["owner_pubkey"]) if wisp["owner_pubkey"] else b""
    address = wisp["wallet_address"] or cashaddr.encode(
        "bitcoincash", cashaddr.P2SH, mint.p2sh32_locking(_script(wisp_pubkey, owner))[2:34])
    with account.sealing_write(acct, conn):
        row = storage.wallets.get(conn, wisp["wisp_id"])
        if row is not None:
            return row
        storage.wallets.insert(conn, wisp["wisp_id"], address, wisp_pubkey.hex(),
                               acct.seal_json({"secret": secret.hex()}))
    return storage.wallets.get(conn, wisp["wisp_id"])


class Redeem:
    """How a wallet's coins are spent: its script, who signs when the backend spends ("owner" or
    "wisp"), what follows that signature in the unlocking bytecode, and what unlocks it when a
    coin of the owner's is spent as input 0 instead (None: that path does not exist)."""

    def __init__(self, script, signer, after_signature, with_owners_coin):
        self.script, self.signer = script, signer
        self.after_signature, self.with_owners_coin = after_signature, with_owners_coin


def redeem_script(wisp, wallet):
    owner = bytes.fromhex(wisp["owner_pubkey"]) if wisp["owner_pubkey"] else b""
    wisp_key = bytes.fromhex(wallet["wisp_pubkey"])
    if not owner:
        candidates = [Redeem(_script(wisp_key, b""), "wisp", b"", None)]
    else:
        # OP_1 OP_1 takes the owner's branch and in it the signature; OP_0 OP_1 the owner's coin.
        candidates = [Redeem(_script(wisp_key, owner), "owner", b"\x51\x51", b"\x00\x51"),
                      Redeem(_legacy_script(wisp_key, owner), "owner", b"\x51", None)]
        if re.fullmatch(r"(?:[0-9a-f]{2})+", wisp["wisp_id"]):
            candidates += [Redeem(mint.wisp_wallet_script(wisp["wisp_id"], wisp["owner_pubkey"]), "owner", b"\x51", b"\x00"),
                           Redeem(mint.legacy_wisp_wallet_script(wisp["wisp_id"], wisp["owner_pubkey"]), "owner", b"", None)]
    locking = locking_bytecode(wallet["address"])
    for redeem in candidates:
        if locking == mint.p2sh32_locking(redeem.script):
            return redeem
    raise BackendError("This wallet's script is not known here, so it cannot be spent from this app")


def _chain(call, *args):
    """A chain query; BackendError with the reason when there is no chain to ask."""
    if not electrum.configured():
        raise BackendError(NO_CHAIN)
    try:
        return call(*args)
    except electrum.ChainError as e:
        raise BackendError(str(e)) from None


def coins(wallet):
    return [(txid, index, value) for txid, index, value, _ in _chain(electrum.coins, wallet["address"])]


def _history(conn, wisp_id, tx_type, amount, fee, counterparty, memo, txid):
    storage.wallets.add_history(conn, wisp_id, txid, tx_type, amount, fee, counterparty, memo,
                                int(account.now_seconds() * 1000))
    return txid


def spend_now(ctx, acct, wisp, secret, to_address, amount, tx_type, memo, sweep=False):
    """Spends the wallet's coins to `to_address`, signed here with `secret`, broadcast to the chain
    servers and recorded; the transaction id. `sweep` sends everything but the fee."""
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    redeem = redeem_script(wisp, wallet)
    locking = locking_bytecode(wallet["address"])
    pay = locking_bytecode(to_address)
    available = coins(wallet)
    unlocking_size = 1 + 73 + len(redeem.after_signature) + len(mint.push(redeem.script))
    if sweep:
        fee = spending.estimated_fee(len(available), [{"lockingBytecode": pay}], unlocking_size)
        amount = sum(v for _, _, v in available) - fee
        if amount < DUST:
            raise BackendError(NOTHING_TO_SWEEP)
    try:
        tx, fee = spending.build(available, locking, [{"lockingBytecode": pay, "valueSatoshis": amount}], locking,
                                 unlocking_size)
    except ValueError:
        raise BackendError(INSUFFICIENT) from None
    for index, (_, _, value) in enumerate(available):
        signature = spending.sign_input(secret, tx, index, redeem.script, value)
        tx["inputs"][index]["unlockingBytecode"] = (mint.push(signature) + redeem.after_signature
                                                    + mint.push(redeem.script))
    hex_text = mint.encode(tx)
    txid = mint.txid(hex_text)
    if _chain(electrum.broadcast, hex_text).lower() != txid:
        raise BackendError("The chain server answered another transaction id")
    with storage.writing(conn):
        _history(conn, wisp["wisp_id"], tx_type, -amount, fee, to_address, memo, txid)
    return txid, amount


def _pending(conn, wisp_id):
    rows = storage.wallets.open_pendings(conn, wisp_id)
    return [{"tx_id": r["tx_id"], "total_amount": r["amount"], "memo": r["memo"], "status": r["status"],
             "outputs": [{"address": r["to_address"], "amount": r["amount"]}]} for r in rows]


@operation("get-wallet-info")
def get_wallet_info(ctx):
    acct, wisp, _ = _wisp_call(ctx, {})
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    info = {"wallet_address": wallet["address"], "owner_pubkey": wisp["owner_pubkey"],
            "wisp_pubkey": wallet["wisp_pubkey"], "pending_transactions": _pending(conn, wisp["wisp_id"])}
    try:
        balance = sum(value for _, _, value in coins(wallet))
    except BackendError as e:
        return dict(info, success=False, error=e.message)
    return dict(info, success=True, balance_sats=balance, balance_bch=balance / 1e8)


def _text_list(text, refusal):
    """A JSON list of texts; `refusal` for anything else."""
    try:
        value = json.loads(text)
    except ValueError:
        value = None
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        raise BackendError(refusal)
    return value


# Enough for any roster the Dashboard shows; a longer list is refused rather than read.
MAX_BALANCES = 1000


@operation("get-wallet-balances")
def get_wallet_balances(ctx):
    """The balances of many of the account's wisps in one call (the Dashboard's total): one
    password check and one chain connection, not one of each per wisp. Each wisp answers on its
    own: one unknown wisp or one failed wallet does not hide the others'."""
    acct = account.sign_in(ctx)
    found = options.parse(ctx.args, 1, {"wisp-ids": options.VALUE}, ("wisp-ids",))
    wisp_ids = _text_list(found["wisp-ids"], "The wisp ids must be a JSON list of texts")
    if len(wisp_ids) > MAX_BALANCES:
        raise BackendError("At most %d wisps at a time" % MAX_BALANCES)
    conn = ctx.db()
    answers, wallets = {}, {}
    for wisp_id in dict.fromkeys(wisp_ids):
        try:
            wisp = account.require_wisp(conn, acct.user_id, ids.wisp_id(wisp_id))
            wallets[wisp_id] = ensure_wallet(conn, acct, wisp)["address"]
        except BackendError as e:
            answers[wisp_id] = {"success": False, "error": e.message}
    try:
        found_coins = dict(zip(wallets, _chain(electrum.coins_of_many, list(wallets.values()))))
    except BackendError as e:
        found_coins = {}
        answers.update((wisp_id, {"success": False, "error": e.message}) for wisp_id in wallets)
    for wisp_id, listed in found_coins.items():
        balance = sum(coin[2] for coin in listed)
        answers[wisp_id] = {"success": True, "balance_sats": balance, "balance_bch": balance / 1e8}
    return {"success": True, "balances": [dict(answers[w], wisp_id=w) for w in dict.fromkeys(wisp_ids)]}


def _address_of(locking, prefix):
    """The address a locking bytecode pays, or None for another kind of script."""
    if len(locking) == 25 and locking[:3] == b"\x76\xa9\x14" and locking[23:] == b"\x88\xac":
        return cashaddr.encode(prefix, cashaddr.P2PKH, locking[3:23])
    if len(locking) == 23 and locking[:2] == b"\xa9\x14" and locking[22:] == b"\x87":
        return cashaddr.encode(prefix, cashaddr.P2SH, locking[2:22])
    if len(locking) == 35 and locking[:2] == b"\xaa\x20" and locking[34:] == b"\x87":
        return cashaddr.encode(prefix, cashaddr.P2SH, locking[2:34])
    return None


# The deposit that earlier versions wrote into every new wallet without any coin behind it.
_MADE_UP = "Stand-in starting balance"


def _learn_history(conn, wisp_id, address, listed):
    """Records the chain's transactions of the wallet that the history does not hold yet: what they
    moved in or out of the wallet, the fee when the wallet paid, and the other side."""
    if storage.wallets.has_memo(conn, wisp_id, _MADE_UP):
        with storage.writing(conn):
            storage.wallets.delete_with_memo(conn, wisp_id, _MADE_UP)
    known = storage.wallets.history_txids(conn, wisp_id)
    new = [txid for txid, _ in listed if txid not in known]
    if not new:
        return
    raws = _chain(electrum.transactions, new)
    decoded = {txid: mint.decode(raw) for txid, raw in raws.items()}
    earlier = {i["outpointTransactionHash"].hex() for tx in decoded.values() for i in tx["inputs"]} - {"00" * 32}
    decoded.update({txid: mint.decode(raw) for txid, raw in
                    _chain(electrum.transactions, sorted(earlier - set(decoded))).items()})
    locking = locking_bytecode(address)
    prefix = cashaddr.decode(address)[0]
    rows = []
    for txid in new:
        tx = decoded[txid]
        spent = [decoded[i["outpointTransactionHash"].hex()]["outputs"][i["outpointIndex"]] for i in tx["inputs"]
                 if i["outpointTransactionHash"].hex() in decoded]
        paid_in = sum(o["valueSatoshis"] for o in spent if o["lockingBytecode"] == locking)
        received = sum(o["valueSatoshis"] for o in tx["outputs"] if o["lockingBytecode"] == locking)
        fee = 0
        if paid_in and len(spent) == len(tx["inputs"]):
            fee = sum(o["valueSatoshis"] for o in spent) - sum(o["valueSatoshis"] for o in tx["outputs"])
        amount = received - paid_in + (fee if paid_in else 0)
        others = [o for o in (tx["outputs"] if paid_in else spent) if o["lockingBytecode"] != locking]
        counterparty = _address_of(others[0]["lockingBytecode"], prefix) if others else None
        rows.append((txid, "deposit" if amount > 0 else "withdrawal", amount, max(fee, 0), counterparty))
    with storage.writing(conn):
        for txid, tx_type, amount, fee, counterparty in rows:
            if not storage.wallets.in_history(conn, wisp_id, txid):
                _history(conn, wisp_id, tx_type, amount, fee, counterparty, None, txid)


@operation("get-wallet-transactions")
def get_wallet_transactions(ctx):
    acct, wisp, found = _wisp_call(ctx, {"limit": options.VALUE, "offset": options.VALUE})
    limit = options.integer(found.get("limit", "20"), "limit", minimum=0, maximum=2**32 - 1)
    offset = options.integer(found.get("offset", "0"), "offset", minimum=0, maximum=2**32 - 1)
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    try:
        listed, tip = _chain(electrum.history, wallet["address"])
        _learn_history(conn, wisp["wisp_id"], wallet["address"], listed)
    except BackendError as e:
        return {"success": False, "transactions": [], "total_count": 0, "has_more": False, "error": e.message}
    heights = dict(listed)
    names = storage.wallets.wisp_names_by_address(conn, acct.user_id)
    rows = storage.wallets.history(conn, wisp["wisp_id"])

    def confirmations(txid):
        height = heights.get(txid, 0)
        return tip - height + 1 if 0 < height <= tip else 0
    # Newest first: by the block a transaction is in (not mined yet: newest), then by when it was seen.
    rows.sort(key=lambda r: (confirmations(r["txid"]) == 0, heights.get(r["txid"], 0), r["timestamp"], r["rowid"]),
              reverse=True)
    page = rows[offset:offset + limit]
    return {"success": True, "total_count": len(rows), "has_more": offset + len(page) < len(rows), "transactions": [
        {"txid": r["txid"], "tx_type": r["tx_type"], "amount": r["amount"], "fee": r["fee"],
         "is_confirmed": confirmations(r["txid"]) > 0, "confirmations": confirmations(r["txid"]),
         "counterparty": r["counterparty"], "counterparty_wisp_name": names.get(r["counterparty"]), "memo": r["memo"],
         "timestamp": r["timestamp"], "explorer_url": explorer_url(r["txid"])} for r in page]}


def _whitelist(conn, wisp_id):
    stored = storage.wallets.whitelist(conn, wisp_id)
    return json.loads(stored) if stored is not None else []


def _stored_key(conn, acct, wisp):
    """The stored owner key's secret for the wisp's NFT address, or None."""
    sealed = storage.wallets.owner_key(conn, acct.user_id, wisp["recipient_address"] or "")
    return None if sealed is None else bytes.fromhex(acct.open_json(sealed)["secret"])


@operation("propose-wallet-tx")
def propose_wallet_tx(ctx):
    acct, wisp, found = _wisp_call(ctx, {"to-address": options.VALUE, "amount-satoshis": options.VALUE,
                                         "memo": options.VALUE}, ("to-address", "amount-satoshis"))
    locking_bytecode(found["to-address"])
    amount = _amount(found["amount-satoshis"])
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    if amount + FEE > sum(value for _, _, value in coins(wallet)):
        raise BackendError(INSUFFICIENT)
    owner_key = _stored_key(conn, acct, wisp) if found["to-address"] in _whitelist(conn, wisp["wisp_id"]) else None
    if owner_key is not None:
        txid, _ = spend_now(ctx, acct, wisp, owner_key, found["to-address"], amount, "wisp_spend", found.get("memo"))
        return {"success": True, "status": "sent", "txid": txid}
    tx_id = "wtx_" + secrets.token_hex(8)
    with storage.writing(conn):
        storage.wallets.add_pending(conn, tx_id, wisp["wisp_id"], found["to-address"], amount, found.get("memo"),
                                    account.now_seconds())
    return {"success": True, "status": "pending", "tx_id": tx_id}


def _pending_call(ctx, spec=None, required=()):
    acct, wisp, found = _wisp_call(ctx, dict(spec or {}, **{"tx-id": options.VALUE}), ("tx-id",) + required)
    return acct, wisp, found


def _open_pending(conn, wisp, tx_id, allowed=("pending",)):
    row = storage.wallets.pending(conn, tx_id, wisp["wisp_id"])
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
        storage.wallets.set_pending_status(conn, found["tx-id"], "rejected")
    return {"success": True}


def _approve(ctx, acct, wisp, tx_id, owner_secret):
    conn = ctx.db()
    with storage.writing(conn):  # taken before the broadcast, so two approvals cannot both spend
        row = _open_pending(conn, wisp, tx_id)
        storage.wallets.set_pending_status(conn, tx_id, "signing")
    try:
        txid, _ = spend_now(ctx, acct, wisp, owner_secret, row["to_address"], row["amount"], "wisp_spend", row["memo"])
    except BackendError:
        with storage.writing(conn):
            storage.wallets.set_pending_status(conn, tx_id, "pending")
        raise
    with storage.writing(conn):
        storage.wallets.set_pending_status(conn, tx_id, "approved", txid)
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
    if not wisp["owner_pubkey"] or keys.public_key(secret).hex() != wisp["owner_pubkey"]:
        raise BackendError("This key is not the owner key of this wisp")
    return secret


@operation("approve-wallet-tx")
def approve_wallet_tx(ctx):
    acct, wisp, found = _pending_call(ctx)
    secret = _owner_matches(wisp, wif_secret(ctx.secret("owner_wif")))
    return _approve(ctx, acct, wisp, found["tx-id"], secret)


@operation("approve-wallet-tx-stored-key")
def approve_wallet_tx_stored_key(ctx):
    acct, wisp, found = _pending_call(ctx)
    secret = _stored_key(ctx.db(), acct, wisp)
    if secret is None:
        raise BackendError(NO_OWNER_KEY)
    return _approve(ctx, acct, wisp, found["tx-id"], _owner_matches(wisp, secret))


@operation("owner-withdraw")
def owner_withdraw(ctx):
    acct, wisp, found = _wisp_call(ctx, {"to-address": options.VALUE, "amount-satoshis": options.VALUE},
                                   ("to-address", "amount-satoshis"))
    locking_bytecode(found["to-address"])
    amount = _amount(found["amount-satoshis"])
    wif = ctx.secret("owner_wif", required=False) or ""
    secret = wif_secret(wif) if wif else _stored_key(ctx.db(), acct, wisp)
    if secret is None:
        raise BackendError(NO_OWNER_KEY)
    txid, _ = spend_now(ctx, acct, wisp, _owner_matches(wisp, secret), found["to-address"], amount, "withdrawal",
                        "Owner withdrawal")
    return {"success": True, "txid": txid}


def sweep(ctx, acct, wisp, address):
    """Sends everything in the wisp's wallet but the fee to `address`, signed with the wisp's own
    key or the stored owner key, whichever the wallet needs. The answer of sweep-wisp-wallet."""
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    try:
        locking_bytecode(address)
        if redeem_script(wisp, wallet).signer == "wisp":
            secret = bytes.fromhex(acct.open_json(wallet["sealed_secret"])["secret"])
        else:
            secret = _stored_key(conn, acct, wisp)
            if secret is None:
                raise BackendError("Sweeping this wallet needs the owner key: store it in the wallet's security settings")
        _, swept = spend_now(ctx, acct, wisp, secret, address, 0, "withdrawal", "Sweep", sweep=True)
    except BackendError as e:
        return {"success": False, "swept_sats": 0, "error": e.message}
    return {"success": True, "swept_sats": swept}


@operation("sweep-wisp-wallet")
def sweep_wisp_wallet(ctx):
    acct = account.sign_in(ctx)
    options.no_more(ctx.args, 3)
    wisp = account.require_wisp(ctx.db(), acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    address = ctx.arg(2, "sweep_address")
    locking_bytecode(address)
    return sweep(ctx, acct, wisp, address)


NOTHING_TO_SWEEP = "Nothing to sweep"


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


def _key_address(secret, like):
    """The key's own address, in the form (prefix, token-aware or not) of the address `like`."""
    try:
        prefix, kind, _ = cashaddr.decode(like)
    except BackendError:
        prefix, kind = "bitcoincash", cashaddr.P2PKH
    kind = cashaddr.TOKEN_P2PKH if kind == cashaddr.TOKEN_P2PKH else cashaddr.P2PKH
    return cashaddr.encode(prefix, kind, keys.hash160(keys.public_key(secret)))


def _store_key(ctx, acct, secret, what="key"):
    nft_address = _nft_address(ctx)
    if not controls(secret, nft_address):
        # Naming the address it does control shows which wallet the key or phrase belongs to.
        return {"success": False, "error": "This %s does not control the owner address %s: it gives the address %s" % (
            what, nft_address, _key_address(secret, nft_address))}
    conn = ctx.db()
    acct.unlock()
    with account.sealing_write(acct, conn):
        storage.wallets.put_owner_key(conn, acct.user_id, nft_address, acct.seal_json({"secret": secret.hex()}))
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
    return _store_key(ctx, acct, secret, "seed phrase (its wallet's first receiving address)")


@operation("delete-owner-key")
def delete_owner_key(ctx):
    acct = account.sign_in(ctx)
    nft_address = _nft_address(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        gone = storage.wallets.delete_owner_key(conn, acct.user_id, nft_address)
    return {"success": True, "deleted": bool(gone)}


@operation("get-wallet-security")
def get_wallet_security(ctx):
    acct = account.sign_in(ctx)
    options.no_more(ctx.args, 1)
    conn = ctx.db()
    addresses = storage.wallets.owner_key_addresses(conn, acct.user_id)
    whitelists = {wisp_id: json.loads(text) for wisp_id, text in storage.wallets.whitelists_of_user(conn, acct.user_id)}
    return {"success": True, "addresses_with_keys": addresses, "whitelists": whitelists}


@operation("update-whitelist")
def update_whitelist(ctx):
    _, wisp, found = _wisp_call(ctx, {"whitelist": options.VALUE}, ("whitelist",))
    addresses = _text_list(found["whitelist"], "The whitelist must be a JSON list of addresses")
    for address in addresses:
        locking_bytecode(address)
    conn = ctx.db()
    with storage.writing(conn):
        storage.wallets.put_whitelist(conn, wisp["wisp_id"], json.dumps(addresses))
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
    """The wallet's "bch_signTransaction" parameters as JSON text, on the chain's real coins:
    input 1 a coin of the owner's own, which the owner's wallet signs over the whole transaction
    and gets back whole; the others the wisp's wallet's coins, which that signature unlocks
    (their unlocking bytecode prepared here). The wisp's wallet pays the amount and the fee."""
    redeem = redeem_script(wisp, wallet)
    if redeem.with_owners_coin is None:
        raise BackendError("This wallet was made by an earlier version and can only be spent with the owner key: "
                           "use Owner Withdraw with the key in the wallet's security settings")
    available = coins(wallet)
    owner_lock = mint.p2pkh_locking(owner_hash)
    owner_address = cashaddr.encode(cashaddr.decode(wallet["address"])[0], cashaddr.P2PKH, owner_hash)
    owned = sorted(_chain(electrum.coins, owner_address), key=lambda c: -c[2])
    if not owned:
        raise BackendError("The owner's wallet holds no coin to sign this spend with")
    owner_txid, owner_index, owner_value, _ = owned[0]
    locking = locking_bytecode(wallet["address"])
    try:
        tx, _ = spending.build(available, locking, [{"lockingBytecode": locking_bytecode(to_address),
                                                     "valueSatoshis": amount}], locking, 0)
    except ValueError:
        raise BackendError(INSUFFICIENT) from None
    for i in tx["inputs"]:
        i["unlockingBytecode"] = redeem.with_owners_coin + mint.push(redeem.script)
    owner_input = {"outpointTransactionHash": bytes.fromhex(owner_txid), "outpointIndex": owner_index,
                   "sequenceNumber": 0xFFFFFFFF, "unlockingBytecode": b""}
    sources = [dict(i, lockingBytecode=locking, valueSatoshis=mint.BigInt(value))
               for i, (_, _, value) in zip(tx["inputs"], available)]
    sources.insert(1, dict(owner_input, lockingBytecode=owner_lock, valueSatoshis=mint.BigInt(owner_value)))
    tx["inputs"].insert(1, owner_input)
    tx["outputs"].append({"lockingBytecode": owner_lock, "valueSatoshis": owner_value})
    for o in tx["outputs"]:
        o["valueSatoshis"] = mint.BigInt(o["valueSatoshis"])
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
    row = _open_pending(conn, wisp, found["tx-id"], ("pending", "signing"))
    request = signing_request(wallet, wisp, owner_hash, row["to_address"], row["amount"],
                              "Approve a spend of %d sats by wisp %s" % (row["amount"], wisp["name"]))
    with storage.writing(conn):
        _open_pending(conn, wisp, found["tx-id"], ("pending", "signing"))
        storage.wallets.set_pending_status(conn, found["tx-id"], "signing")
    return {"success": True, "wc_transaction": request}


@operation("record-wallet-broadcast")
def record_wallet_broadcast(ctx):
    """Names a spend the page broadcast: its kind, memo and other side in the history, and the
    approval it closes. The balance is the chain's, so nothing else changes."""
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
        if (storage.wallets.pending_with_txid(conn, wisp["wisp_id"], txid)
                or storage.wallets.named_in_history(conn, wisp["wisp_id"], txid)):
            return {"success": True, "txid": txid, "already_recorded": True}
        approved = storage.wallets.first_signing(conn, wisp["wisp_id"], found["to-address"], amount)
        tx_type = "wisp_spend" if approved else "withdrawal"
        memo = found.get("memo") or ("Approved spend" if approved else "Owner withdrawal")
        # The history may have learnt the transaction from the chain already: then it is named here.
        storage.wallets.delete_history_entry(conn, wisp["wisp_id"], txid)
        _history(conn, wisp["wisp_id"], tx_type, -amount, FEE, found["to-address"], memo, txid)
        if approved:
            storage.wallets.set_pending_status(conn, approved, "approved", txid)
    return {"success": True, "txid": txid, "already_recorded": False}


# ---- one-shot chain queries ----

@operation("resolve-public-key")
def resolve_public_key(ctx):
    ids.user_id(ctx.arg(0, "user_id"))
    address = options.parse(ctx.args, 1, {"address": options.VALUE}, ("address",))["address"]
    _, kind, payload = cashaddr.decode(address)
    if kind in (cashaddr.P2PKH, cashaddr.TOKEN_P2PKH):
        for pubkey in storage.wisps.owner_pubkeys(ctx.db()):
            # Only a key whose hash is the address's is that address's key.
            if _PUBKEY.fullmatch(pubkey) and keys.hash160(bytes.fromhex(pubkey)) == payload:
                return {"success": True, "found": True, "public_key": pubkey}
    return {"success": True, "found": False, "error": "No public key is known for this address"}
