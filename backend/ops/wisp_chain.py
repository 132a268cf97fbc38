"""A minted wisp's identity on the chain: publishing its state for its NFT, sending the NFT to
another owner (with a key given for the one request, or signed in the owner's external wallet
in two steps), and restoring a wisp from the package published for its NFT.

The stand-in does not sign: a transfer made with a given key is checked against the NFT's holder
and then handed to the chain peers unsigned (the local stand-ins accept it). It reaches the chain
only through the servers of WISPS_ELECTRUM; without them the NFT is taken to be where the wisp's
mint put it, and nothing is broadcast.

Moving a wisp is done once: finalising the same prepared transfer again answers what the first
time did, and a wisp that has left is no longer here to send twice."""
import hashlib
import json
import re
import secrets

from wisps_backend import (account, cashaddr, electrum, files, ids, keys, mint, options, published, spending, storage,
                           wisp_package)
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import wallet

NO_NFT = "This wisp has no NFT on the chain"
NOT_HOLDER = "The signing wallet does not hold this wisp's NFT"
KEY_MISMATCH = "The recipient public key does not belong to the recipient address"
_PUBKEY = re.compile(r"0[23][0-9a-f]{64}")
_TXID = re.compile(r"[0-9a-f]{64}")


def _minted_wisp(ctx, found_wisp_id):
    acct = account.sign_in(ctx)
    wisp = account.require_wisp(ctx.db(), acct.user_id, ids.wisp_id(found_wisp_id))
    if not wisp["nft_category_id"]:
        raise BackendError(NO_NFT)
    return acct, wisp


def _key_hash(address, message):
    """The key hash of a pay-to-public-key-hash address (plain or token-aware)."""
    _, kind, payload = cashaddr.decode(address)
    if kind not in (cashaddr.P2PKH, cashaddr.TOKEN_P2PKH):
        raise BackendError(message)
    return payload


def _recipient(address, public_key):
    """The recipient's key hash, after checking that the key is the address's."""
    public_key = public_key.lower()
    if not _PUBKEY.fullmatch(public_key):
        raise BackendError("Invalid recipient public key: expected 66 hexadecimal digits starting 02 or 03")
    key_hash = _key_hash(address, "The recipient address must be a pay-to-public-key-hash address")
    if keys.hash160(bytes.fromhex(public_key)) != key_hash:
        raise BackendError(KEY_MISMATCH)
    return key_hash


# ---- publishing ----

def publish_wisp(ctx, acct, wisp):
    """Publishes the wisp's current state; the answer of `sync-to-chain`."""
    conn = ctx.db()
    package = wisp_package.build(conn, acct, wisp)
    envelope, encrypted_key = published.seal_package(package, ctx.secret("password"))
    root = published.merkle_root([b["block_hash"] for b in package["blocks"]])
    envelope.update({"format": "wisps-package-1", "wisp_id": wisp["wisp_id"], "wisp_name": wisp["name"],
                     "category_id": wisp["nft_category_id"], "chain_length": len(package["blocks"]),
                     "merkle_root": root, "sync_timestamp": int(account.now_seconds()),
                     "encrypted_key": encrypted_key})
    cid = published.publish(ctx.data_dir, envelope)
    return {"success": True, "ipfs_cid": cid, "encrypted_key": encrypted_key, "merkle_root": root,
            "chain_length": len(package["blocks"])}


@operation("sync-to-chain")
def sync_to_chain(ctx):
    found = options.parse(ctx.args, 1, {"wisp-id": options.VALUE}, ("wisp-id",))
    acct, wisp = _minted_wisp(ctx, found["wisp-id"])
    return publish_wisp(ctx, acct, wisp)


# ---- the transfer ----

def nft_coin(wisp):
    """(txid, index, value) of the coin that holds the wisp's NFT."""
    if electrum.configured():
        try:
            coins = electrum.token_coins(wisp["recipient_address"])
        except electrum.ChainError as e:
            raise BackendError(str(e)) from None
        for coin in coins:
            token = coin.get("token_data") or {} if isinstance(coin, dict) else {}
            if token.get("category") == wisp["nft_category_id"] and "nft" in token:
                if not (_TXID.fullmatch(str(coin.get("tx_hash"))) and isinstance(coin.get("tx_pos"), int)
                        and isinstance(coin.get("value"), int)):
                    raise BackendError("The chain server's answer about the NFT is malformed")
                return coin["tx_hash"], coin["tx_pos"], coin["value"]
        raise BackendError("The wisp's NFT is not at its owner's address on the chain")
    return wisp["mint_txid"], 0, mint.NFT_VALUE


def _token(wisp):
    return {"amount": mint.BigInt(0), "category": bytes.fromhex(wisp["nft_category_id"]),
            "nft": {"capability": "none", "commitment": bytes.fromhex(wisp["commitment"] or "")}}


def transfer_transaction(wisp, recipient_hash, holder_hash):
    """The NFT's move: input 0 a coin of the wisp's transfer covenant (its unlocking bytecode
    prepared here), input 1 the NFT held by the owner, which the owner signs; output 0 the NFT to
    the recipient, output 1 the covenant coin's value less the fee back to the owner."""
    nft_txid, nft_index, nft_value = nft_coin(wisp)
    seed = hashlib.sha256(b"wisps-transfer\x00" + bytes.fromhex(nft_txid) + nft_index.to_bytes(4, "big")).digest()
    covenant = {"outpointIndex": 0, "outpointTransactionHash": seed, "sequenceNumber": mint.FINAL_SEQUENCE,
                "unlockingBytecode": mint.push(b"\x51")}
    holder_lock = mint.p2pkh_locking(holder_hash)
    nft_input = {"outpointIndex": nft_index, "outpointTransactionHash": bytes.fromhex(nft_txid),
                 "sequenceNumber": mint.FINAL_SEQUENCE, "unlockingBytecode": b""}
    change = {"lockingBytecode": holder_lock, "valueSatoshis": mint.BigInt(mint.GENESIS_VALUE)}
    outputs = [{"lockingBytecode": mint.p2pkh_locking(recipient_hash), "valueSatoshis": mint.BigInt(nft_value),
                "token": _token(wisp)}, change]
    tx = {"version": 2, "inputs": [covenant, nft_input], "outputs": outputs, "locktime": 0}
    # The fee covers the transaction as it is sent: with the holder's signature and public key.
    signed = dict(tx, inputs=[covenant, dict(nft_input, unlockingBytecode=bytes(spending.SIGNATURE_PUSH + 1 + 33))])
    change["valueSatoshis"] = mint.BigInt(mint.GENESIS_VALUE - spending.fee_for(len(mint.encode(signed)) // 2))
    sources = [dict(covenant, lockingBytecode=mint.p2sh32_locking(b"\x51"), valueSatoshis=mint.BigInt(mint.GENESIS_VALUE)),
               dict(nft_input, lockingBytecode=holder_lock, valueSatoshis=mint.BigInt(nft_value), token=_token(wisp))]
    return tx, sources


def _leave(ctx, acct, wisp_id):
    """Removes the wisp that moved to its new owner, row and folder."""
    conn = ctx.db()
    with storage.writing(conn):
        storage.wisps.delete(conn, wisp_id, acct.user_id)
    return files.remove_tree(account.wisp_dir(ctx.data_dir, acct.user_id, wisp_id))


@operation("transfer-wisp")
def transfer_wisp(ctx):
    found = options.parse(ctx.args, 1, {"wisp-id": options.VALUE, "recipient-address": options.VALUE,
                                        "recipient-public-key": options.VALUE},
                          ("wisp-id", "recipient-address", "recipient-public-key"))
    acct, wisp = _minted_wisp(ctx, found["wisp-id"])
    recipient_hash = _recipient(found["recipient-address"], found["recipient-public-key"])
    holder_hash = _key_hash(wisp["recipient_address"], NOT_HOLDER)
    secret = wallet.wif_secret(ctx.secret("wallet_wif").strip())
    if keys.hash160(keys.public_key(secret)) != holder_hash:
        raise BackendError(NOT_HOLDER)
    tx, _ = transfer_transaction(wisp, recipient_hash, holder_hash)
    hex_text = mint.encode(tx)
    txid = mint.txid(hex_text)
    sync = publish_wisp(ctx, acct, wisp)  # the new owner restores from this
    if electrum.configured():
        try:
            answered = electrum.broadcast(hex_text)
        except electrum.ChainError as e:
            return {"success": False, "error": "Broadcast failed: %s" % e}
        if answered.lower() != txid:
            return {"success": False, "error": "The chain server answered another transaction id"}
    return {"success": True, "transfer_txid": txid, "recipient_address": found["recipient-address"],
            "ipfs_cid": sync["ipfs_cid"], "local_deleted": _leave(ctx, acct, wisp["wisp_id"])}


@operation("prepare-transfer-wc")
def prepare_transfer_wc(ctx):
    options.no_more(ctx.args, 5)
    wisp_id, recipient_address, public_key, sender_address = (
        ctx.arg(1, "wisp_id"), ctx.arg(2, "recipient_address"), ctx.arg(3, "recipient_public_key"),
        ctx.arg(4, "sender_address"))
    acct, wisp = _minted_wisp(ctx, wisp_id)
    try:
        recipient_hash = _recipient(recipient_address, public_key)
        holder_hash = _key_hash(wisp["recipient_address"], NOT_HOLDER)
        if _key_hash(sender_address, NOT_HOLDER) != holder_hash:
            raise BackendError(NOT_HOLDER)
        tx, sources = transfer_transaction(wisp, recipient_hash, holder_hash)
    except BackendError as e:
        return {"success": False, "error": e.message}
    params = {"transaction": tx, "sourceOutputs": sources, "broadcast": False,
              "userPrompt": "Transfer wisp %s to %s" % (wisp["name"], recipient_address)}
    pending_id = "ptx_" + secrets.token_hex(8)
    conn = ctx.db()
    with storage.writing(conn):
        storage.wisps.insert_transfer(conn, pending_id, acct.user_id, wisp["wisp_id"], recipient_address,
                                      account.iso_time())
    return {"success": True, "wc_transaction": json.dumps(mint.formatted(params), ensure_ascii=False),
            "pending_transfer_id": pending_id}


@operation("finalize-transfer-wc")
def finalize_transfer_wc(ctx):
    acct = account.sign_in(ctx)
    options.no_more(ctx.args, 3)
    pending_id, txid = ctx.arg(1, "pending_transfer_id"), ctx.arg(2, "transfer_txid").lower()
    if not _TXID.fullmatch(txid):
        raise BackendError("Invalid transaction id: expected 64 hexadecimal digits")
    conn = ctx.db()
    row = storage.wisps.transfer(conn, pending_id, acct.user_id)
    if row is None:
        return {"success": False, "error": "Pending transfer not found"}
    done = {"success": True, "recipient_address": row["recipient_address"], "transfer_txid": txid}
    if row["transfer_txid"] is not None:
        if row["transfer_txid"] != txid:
            return {"success": False, "error": "This transfer was already finalized with another transaction"}
        return dict(done, ipfs_cid=row["ipfs_cid"], local_deleted=True)
    wisp = account.require_wisp(conn, acct.user_id, row["wisp_id"])
    cid = publish_wisp(ctx, acct, wisp)["ipfs_cid"]
    with storage.writing(conn):
        storage.wisps.finish_transfer(conn, pending_id, txid, cid)
    return dict(done, ipfs_cid=cid, local_deleted=_leave(ctx, acct, wisp["wisp_id"]))


# ---- restoring ----

def _wisp_infos(ctx, address):
    """What the chain (or, without chain peers, this data folder) knows of the wisps whose NFTs
    the address holds; ChainError when no chain server answers."""
    conn = ctx.db()
    local = storage.wisps.names_and_births(conn)
    if not electrum.configured():
        rows = storage.wisps.held_by_address(conn, address)
        return [{"wisp_id": r["wisp_id"], "wisp_name": r["name"], "category_id": r["nft_category_id"],
                 "ipfs_cid": "", "chain_length": 0, "sync_timestamp": r["birth_timestamp"],
                 "already_imported": True} for r in rows]
    coins = electrum.token_coins(address)
    infos = []
    for coin in coins:
        token = coin.get("token_data") if isinstance(coin, dict) else None
        nft = token.get("nft") if isinstance(token, dict) else None
        category = token.get("category") if isinstance(token, dict) else None
        commitment = nft.get("commitment") if isinstance(nft, dict) else None
        # A wisp's NFT commits to its id's bytes followed by 16 bytes of its owner key's hash.
        if not (isinstance(category, str) and _TXID.fullmatch(category) and isinstance(commitment, str)
                and re.fullmatch(r"(?:[0-9a-f]{2}){17,40}", commitment)):
            continue
        wisp_id = commitment[:-32]
        info = {"wisp_id": wisp_id, "wisp_name": "", "category_id": category, "ipfs_cid": "", "chain_length": 0,
                "sync_timestamp": 0, "already_imported": wisp_id in local}
        latest = published.latest(ctx.data_dir, category)
        if latest is not None:
            cid, envelope = latest
            info.update(wisp_name=str(envelope.get("wisp_name", "")), ipfs_cid=cid,
                        chain_length=int(envelope.get("chain_length", 0)),
                        sync_timestamp=int(envelope.get("sync_timestamp", 0)))
        elif wisp_id in local:
            info.update(wisp_name=local[wisp_id]["name"], sync_timestamp=local[wisp_id]["birth_timestamp"])
        infos.append(info)
    return infos


@operation("scan-wallet")
def scan_wallet(ctx):
    ids.user_id(ctx.arg(0, "user_id"))
    address = options.parse(ctx.args, 1, {"wallet-address": options.VALUE}, ("wallet-address",))["wallet-address"]
    cashaddr.decode(address)
    try:
        return {"success": True, "wisps": _wisp_infos(ctx, address)}
    except electrum.ChainError as e:
        return {"success": False, "error": str(e)}


@operation("import-from-wallet")
def import_from_wallet(ctx):
    acct = account.sign_in(ctx)
    category = options.parse(ctx.args, 1, {"category-id": options.VALUE}, ("category-id",))["category-id"].lower()
    latest = published.latest(ctx.data_dir, category)
    if latest is None:
        return {"success": False, "error": "No published package was found for this wisp"}
    _, envelope = latest
    package = published.open_package(envelope, ctx.secret("password"))
    wisp = package.get("wisp") or {}
    try:
        wisp_id = ids.wisp_id(str(wisp.get("wisp_id")))
    except BackendError:
        return {"success": False, "error": "The wisp's published package is damaged"}
    if wisp.get("nft_category_id") != category:
        return {"success": False, "error": "The wisp's published package is damaged"}
    wif = ctx.secret("wallet_wif", required=False) or ""
    if wif.strip():
        holder = _key_hash(wisp.get("recipient_address") or "", NOT_HOLDER)
        if keys.hash160(keys.public_key(wallet.wif_secret(wif.strip()))) != holder:
            return {"success": False, "error": NOT_HOLDER}
    conn = ctx.db()
    if storage.wisps.exists(conn, wisp_id):
        return {"success": False, "wisp_id": wisp_id, "error": "This wisp is already here"}
    acct.unlock()
    try:
        with account.sealing_write(acct, conn):
            wisp_package.restore(conn, acct, wisp, package.get("blocks") or [])
    except (KeyError, TypeError, ValueError):
        return {"success": False, "error": "The wisp's published package is damaged"}
    folder = account.wisp_dir(ctx.data_dir, acct.user_id, wisp_id)
    return {"success": True, "wisp_id": wisp_id, "wisp_name": wisp.get("name"), "wisp_dir": folder}
