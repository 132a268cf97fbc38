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

_TXID = re.compile(r"[0-9a-f]{64}")
_PUBKEY = re.compile(r"0[23][0-9a-f]{64}")

NOT_OWNER = "The connected wallet does not hold this wisp's owner key"
NO_OWNER_KEY = "No owner key is stored for this wisp"
INSUFFICIENT = spending.INSUFFICIENT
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


def coins(wallet):
    return [(txid, index, value) for txid, index, value, _ in _chain(electrum.coins, wallet["address"])]


def _history(conn, wisp_id, tx_type, amount, fee, counterparty, memo, txid, state="seen", raw_tx=None):
    storage.wallets.add_history(conn, wisp_id, txid, tx_type, amount, fee, counterparty, memo,
                                int(account.now_seconds() * 1000), state, raw_tx)
    return txid


class OutcomeUnknown(BackendError):
    """The spend went to the chain servers and none said what became of it: it stays in the
    history as pending, and the next read of the history settles it from the chain."""

    def __init__(self, txid, why):
        super().__init__("The chain server did not confirm the spend %s (%s). It may still go through: it stays in "
                         "the wallet's history as pending until the chain settles it" % (txid, why))
        self.txid = txid


def _unlocking_size(redeem):
    return spending.SIGNATURE_PUSH + len(redeem.after_signature) + len(mint.push(redeem.script))


def _built(available, outputs, change_locking, shape):
    try:
        return spending.build(available, outputs, change_locking, shape)
    except ValueError as e:  # insufficient, too many coins for one transaction, or a dust amount
        raise BackendError(str(e)) from None


def _signed(tx, spent, secret, redeem):
    digests = spending.Digests(tx)
    for index, (_, _, value) in enumerate(spent):
        signature = spending.sign_input(secret, tx, index, redeem.script, value, digests)
        tx["inputs"][index]["unlockingBytecode"] = (mint.push(signature) + redeem.after_signature
                                                    + mint.push(redeem.script))
    return mint.encode(tx)


def _send(conn, wisp_id, hex_text, tx_type, amount, fee, to_address, memo):
    """Writes the spend into the history as pending, then broadcasts it: no crash or lost answer
    can hide money that left. Its transaction id; BackendError when it did not go out (refused, or
    no server reached: the entry goes), OutcomeUnknown when no server said (the entry stays)."""
    txid = mint.txid(hex_text)
    with storage.writing(conn):
        _history(conn, wisp_id, tx_type, -amount, fee, to_address, memo, txid, "pending", hex_text)
    try:
        answered = _chain(electrum.broadcast, hex_text)
    except electrum.ChainUnknown as e:
        raise OutcomeUnknown(txid, str(e)) from None
    except BackendError as e:
        with storage.writing(conn):
            storage.wallets.drop_pending_spend(conn, wisp_id, txid)
        raise BackendError("The spend did not go out: %s" % e.message) from None
    if answered.lower() != txid:
        raise OutcomeUnknown(txid, "the server answered another transaction id")
    return txid


def _chain(call, *args):
    """A chain query; BackendError with the reason when there is no chain to ask. A call that may
    have reached a server without an answer stays electrum.ChainUnknown for the caller to tell."""
    if not electrum.configured():
        raise BackendError(NO_CHAIN)
    try:
        return call(*args)
    except electrum.ChainError as e:
        if isinstance(e, electrum.ChainUnknown) and call is electrum.broadcast:
            raise
        raise BackendError(str(e)) from None


def spend_now(ctx, acct, wisp, secret, to_address, amount, tx_type, memo):
    """Pays `amount` to `to_address` from the coins it needs, signed here with `secret`, recorded
    as pending and broadcast to the chain servers; the transaction id."""
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    redeem = redeem_script(wisp, wallet)
    locking = locking_bytecode(wallet["address"])
    pay = [{"lockingBytecode": locking_bytecode(to_address), "valueSatoshis": amount}]
    tx, spent, fee = _built(coins(wallet), pay, locking, spending.Shape(_unlocking_size(redeem)))
    return _send(conn, wisp["wisp_id"], _signed(tx, spent, secret, redeem), tx_type, amount, fee, to_address, memo)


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


def _chain_entries(address, txids):
    """{txid: (tx_type, amount, fee, counterparty)} of the chain's transactions: what each moved in
    or out of the wallet, the fee when the wallet paid, and the other side. A transaction the
    server cannot show or that does not read is left out."""
    if not txids:
        return {}

    def read(wanted, known_only=False):
        decoded = {}
        for txid, raw in _chain(electrum.transactions, wanted, known_only).items():
            try:
                decoded[txid] = mint.decode(raw)
            except ValueError:
                continue
        return decoded

    decoded = read(txids)
    earlier = {i["outpointTransactionHash"].hex() for tx in decoded.values() for i in tx["inputs"]} - {"00" * 32}
    decoded.update(read(sorted(earlier - set(decoded)), known_only=True))  # a coin's origin may be unknown
    locking = locking_bytecode(address)
    prefix = cashaddr.decode(address)[0]
    entries = {}
    for txid in txids:
        tx = decoded.get(txid)
        if tx is None:
            continue
        spent = []
        for i in tx["inputs"]:
            outputs = decoded.get(i["outpointTransactionHash"].hex(), {}).get("outputs", [])
            if i["outpointIndex"] < len(outputs):
                spent.append(outputs[i["outpointIndex"]])
        paid_in = sum(o["valueSatoshis"] for o in spent if o["lockingBytecode"] == locking)
        received = sum(o["valueSatoshis"] for o in tx["outputs"] if o["lockingBytecode"] == locking)
        fee = 0
        if paid_in and len(spent) == len(tx["inputs"]):
            fee = max(0, spending.transaction_fee(tx, [o["valueSatoshis"] for o in spent]))
        amount = received - paid_in + (fee if paid_in else 0)
        others = [o for o in (tx["outputs"] if paid_in else spent) if o["lockingBytecode"] != locking]
        counterparty = _address_of(others[0]["lockingBytecode"], prefix) if others else None
        entries[txid] = ("deposit" if amount > 0 else "withdrawal", amount, fee, counterparty)
    return entries


def sync_history(conn, wisp_id, address):
    """Brings the history in line with the chain; the chain's heights ({txid: height}) and tip.
    Transactions new to the history are learnt; entries recorded here take the chain's amount and
    fee once it lists them; an entry the chain listed unmined and lists no more is dropped (a
    server cannot plant a deposit for good); a spend signed here that the chain does not list yet
    is sent again, and dropped when the chain refuses it (the money did not leave)."""
    if storage.wallets.has_memo(conn, wisp_id, _MADE_UP):
        with storage.writing(conn):
            storage.wallets.delete_with_memo(conn, wisp_id, _MADE_UP)
    listed, tip = _chain(electrum.history, address)
    heights = dict(listed)
    rows = {r["txid"]: r for r in storage.wallets.history(conn, wisp_id)}
    learn = [txid for txid in heights if txid not in rows or rows[txid]["state"] == "pending"]
    entries = _chain_entries(address, learn)
    refused = []
    for row in rows.values():
        if row["state"] == "pending" and row["txid"] not in heights and row["raw_tx"]:
            try:
                electrum.broadcast(row["raw_tx"])
            except electrum.ChainUnknown:
                pass
            except electrum.ChainError:
                refused.append(row["txid"])
    with storage.writing(conn):
        for txid, height in heights.items():
            state = "mined" if height > 0 else "seen"
            row = storage.wallets.history_entry(conn, wisp_id, txid)
            if row is None and txid in entries:
                tx_type, amount, fee, counterparty = entries[txid]
                _history(conn, wisp_id, tx_type, amount, fee, counterparty, None, txid, state)
            elif row is not None and (row["state"] != "pending" or txid in entries):
                amount, fee = entries[txid][1:3] if txid in entries else (None, None)
                storage.wallets.settle_history(conn, wisp_id, txid, "mined" if row["state"] == "mined" else state,
                                               amount, fee)
        for row in rows.values():
            if row["txid"] not in heights and row["state"] == "seen":
                storage.wallets.delete_history_entry(conn, wisp_id, row["txid"])
        for txid in refused:
            storage.wallets.drop_pending_spend(conn, wisp_id, txid)
    return heights, tip


@operation("get-wallet-transactions")
def get_wallet_transactions(ctx):
    acct, wisp, found = _wisp_call(ctx, {"limit": options.VALUE, "offset": options.VALUE})
    limit = options.integer(found.get("limit", "20"), "limit", minimum=0, maximum=2**32 - 1)
    offset = options.integer(found.get("offset", "0"), "offset", minimum=0, maximum=2**32 - 1)
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    try:
        heights, tip = sync_history(conn, wisp["wisp_id"], wallet["address"])
    except BackendError as e:
        return {"success": False, "transactions": [], "total_count": 0, "has_more": False, "error": e.message}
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
    locking = locking_bytecode(wallet["address"])
    # Refused now, not when the owner approves: what the wallet's coins cannot pay with its fee.
    _built(coins(wallet), [{"lockingBytecode": locking_bytecode(found["to-address"]), "valueSatoshis": amount}],
           locking, spending.Shape(_unlocking_size(redeem_script(wisp, wallet))))
    owner_key = _stored_key(conn, acct, wisp) if found["to-address"] in _whitelist(conn, wisp["wisp_id"]) else None
    if owner_key is not None:
        txid = spend_now(ctx, acct, wisp, owner_key, found["to-address"], amount, "wisp_spend", found.get("memo"))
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
        txid = spend_now(ctx, acct, wisp, owner_secret, row["to_address"], row["amount"], "wisp_spend", row["memo"])
    except OutcomeUnknown as e:
        # The spend may be on the network: approving again could pay twice.
        with storage.writing(conn):
            storage.wallets.set_pending_status(conn, tx_id, "approved", e.txid)
        raise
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
    txid = spend_now(ctx, acct, wisp, _owner_matches(wisp, secret), found["to-address"], amount, "withdrawal",
                     "Owner withdrawal")
    return {"success": True, "txid": txid}


def sweep(ctx, acct, wisp, address, key_goes=False):
    """Sends everything in the wisp's wallet but the fees to `address` (in as many transactions as
    its coins need), signed with the wisp's own key or the stored owner key, whichever the wallet
    needs. The answer of sweep-wisp-wallet. `key_goes`: the wallet's key is about to be destroyed,
    so a chain server whose coins fall short of what the history shows is not believed."""
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    swept = 0
    try:
        pay = locking_bytecode(address)
        redeem = redeem_script(wisp, wallet)
        if redeem.signer == "wisp":
            secret = bytes.fromhex(acct.open_json(wallet["sealed_secret"])["secret"])
        else:
            secret = _stored_key(conn, acct, wisp)
            if secret is None:
                raise BackendError("Sweeping this wallet needs the owner key: store it in the wallet's security settings")
        if key_goes:
            sync_history(conn, wisp["wisp_id"], wallet["address"])
        available = coins(wallet)
        listed, shown = sum(c[2] for c in available), storage.wallets.history_sum(conn, wisp["wisp_id"])
        if key_goes and listed < shown:
            raise BackendError(HISTORY_DISAGREES % (listed, shown))
        batches = spending.sweeps(available, pay, spending.Shape(_unlocking_size(redeem)))
        if not batches:
            raise BackendError(NOTHING_TO_SWEEP)
        for tx, spent, amount, fee in batches:
            hex_text = _signed(tx, spent, secret, redeem)
            _send(conn, wisp["wisp_id"], hex_text, "withdrawal", amount, fee, address, "Sweep")
            swept += amount
    except OutcomeUnknown as e:
        return {"success": False, "swept_sats": swept, "error": e.message, "outcome_unknown": True, "txid": e.txid}
    except BackendError as e:
        return {"success": False, "swept_sats": swept, "error": e.message}
    return {"success": True, "swept_sats": swept}


HISTORY_DISAGREES = ("The chain server lists %d sats in this wallet, but its history shows %d sats received and not "
                     "spent: the server may be wrong or behind, so nothing was done. Try again later or with another "
                     "chain server")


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
    owner_lock = mint.p2pkh_locking(owner_hash)
    owner_address = cashaddr.encode(cashaddr.decode(wallet["address"])[0], cashaddr.P2PKH, owner_hash)
    owned = sorted(_chain(electrum.coins, owner_address), key=lambda c: -c[2])
    if not owned:
        raise BackendError("The owner's wallet holds no coin to sign this spend with")
    owner_txid, owner_index, owner_value, _ = owned[0]
    locking = locking_bytecode(wallet["address"])
    unlocking = redeem.with_owners_coin + mint.push(redeem.script)
    # The fee covers the whole transaction: the owner's coin (a signature and a public key) and
    # its way back to the owner are in it too.
    shape = spending.Shape(len(unlocking), other_inputs=[spending.SIGNATURE_PUSH + 1 + 33], other_outputs=[owner_lock])
    pay = [{"lockingBytecode": locking_bytecode(to_address), "valueSatoshis": amount}]
    tx, available, _ = _built(coins(wallet), pay, locking, shape)
    for i in tx["inputs"]:
        i["unlockingBytecode"] = unlocking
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
    try:
        request = signing_request(wallet, wisp, owner_hash, row["to_address"], row["amount"],
                                  "Approve a spend of %d sats by wisp %s" % (row["amount"], wisp["name"]))
    except BackendError as e:  # what the coins cannot pay: the page shows why
        return {"success": False, "error": e.message}
    with storage.writing(conn):
        _open_pending(conn, wisp, found["tx-id"], ("pending", "signing"))
        storage.wallets.set_pending_status(conn, found["tx-id"], "signing")
    return {"success": True, "wc_transaction": request}


@operation("record-wallet-broadcast")
def record_wallet_broadcast(ctx):
    """Names a spend the page broadcast: its kind, memo and other side in the history, and the
    approval it closes. Its amount and fee are the chain's transaction's (inputs less outputs)
    as soon as the chain shows it; until then it stands as pending with the amount the page gave,
    and a fee learnt from the chain is never replaced."""
    acct, wisp, found = _wisp_call(ctx, {"txid": options.VALUE, "to-address": options.VALUE,
                                         "amount-satoshis": options.VALUE, "memo": options.VALUE},
                                   ("txid", "to-address", "amount-satoshis"))
    txid = found["txid"].lower()
    if not _TXID.fullmatch(txid):
        raise BackendError("Invalid transaction id: expected 64 hexadecimal digits")
    amount = _amount(found["amount-satoshis"])
    conn = ctx.db()
    wallet = ensure_wallet(conn, acct, wisp)
    learnt = None
    if not storage.wallets.in_history(conn, wisp["wisp_id"], txid):
        try:
            learnt = _chain_entries(wallet["address"], [txid]).get(txid)
        except BackendError:
            pass  # the next read of the history learns it
    with storage.writing(conn):
        if (storage.wallets.pending_with_txid(conn, wisp["wisp_id"], txid)
                or storage.wallets.named_in_history(conn, wisp["wisp_id"], txid)):
            return {"success": True, "txid": txid, "already_recorded": True}
        approved = storage.wallets.first_signing(conn, wisp["wisp_id"], found["to-address"], amount)
        tx_type = "wisp_spend" if approved else "withdrawal"
        memo = found.get("memo") or ("Approved spend" if approved else "Owner withdrawal")
        if storage.wallets.in_history(conn, wisp["wisp_id"], txid):
            # Learnt from the chain already, with its true amount and fee: only named here.
            storage.wallets.name_history(conn, wisp["wisp_id"], txid, tx_type, found["to-address"], memo)
        elif learnt is not None:
            _history(conn, wisp["wisp_id"], tx_type, learnt[1], learnt[2], found["to-address"], memo, txid, "pending")
        else:
            _history(conn, wisp["wisp_id"], tx_type, -amount, 0, found["to-address"], memo, txid, "pending")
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
