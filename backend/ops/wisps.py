"""Wisps: listing them, creating one at once, and minting one in two steps (prepare, then
finalise with the broadcast transaction's id), with the pending registrations in between."""
import json
import re

from wisps_backend import account, chain, files, ids, mint, options, storage, wisp_record
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import social, wallet

DEFAULT_COLOR = "#00ff88"
_PUBKEY = re.compile(r"0[23][0-9a-fA-F]{64}")
_COLOR = re.compile(r"#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})")
_TXID = re.compile(r"[0-9a-fA-F]{64}")

_CREATION_FLAGS = ("name", "genesis-prompt", "ai-provider", "ai-model", "voice-model", "owner-pubkey",
                   "encrypt-genesis", "favorite-color")


def check_color(value):
    if value and not _COLOR.fullmatch(value):
        raise BackendError("Invalid favorite color: use # and six hexadecimal digits")
    return value


def _creation_settings(ctx, with_user_address):
    """The creation list after the user id: the wisp's settings, and its avatar as the given
    picture's bytes, a function drawing one for a wisp id, or None."""
    spec = {name: options.VALUE for name in _CREATION_FLAGS}
    spec.update({"avatar-file": options.VALUE, "generate-avatar": options.SWITCH, "avatar-style": options.VALUE})
    required = _CREATION_FLAGS
    if with_user_address:
        spec["user-address"] = options.VALUE
        required += ("user-address",)
    found = options.parse(ctx.args, 1, spec, required)
    for flag, label in (("name", "Wisp name"), ("genesis-prompt", "Genesis prompt"),
                        ("ai-provider", "AI provider"), ("ai-model", "AI model")):
        if not found[flag].strip():
            raise BackendError("%s is required" % label)
    pubkey = found["owner-pubkey"]
    if (pubkey or with_user_address) and not _PUBKEY.fullmatch(pubkey):
        raise BackendError("Invalid owner public key: expected 66 hexadecimal digits starting 02 or 03")
    settings = {
        "name": found["name"], "genesis_prompt": found["genesis-prompt"], "ai_provider": found["ai-provider"],
        "ai_model": found["ai-model"], "voice_model": found["voice-model"], "owner_pubkey": pubkey.lower(),
        "encrypt_genesis": options.boolean(found["encrypt-genesis"], "encrypt-genesis"),
        "favorite_color": check_color(found["favorite-color"]), "user_address": found.get("user-address"),
    }
    if found.get("avatar-file"):
        avatar = files.read_image(found["avatar-file"], ctx.data_dir)
    elif found.get("generate-avatar"):
        avatar = lambda wisp_id: files.draw_avatar(bytes.fromhex(wisp_id), settings["favorite_color"] or DEFAULT_COLOR,
                                                   found.get("avatar-style"))
    else:
        avatar = None
    return settings, avatar


def _writing(acct, conn, settings):
    """The creation's write transaction; one that seals the genesis is a sealing write."""
    return account.sealing_write(acct, conn) if settings["encrypt_genesis"] else storage.writing(conn)


def _unused_wisp_id(conn):
    while True:
        wisp_id = ids.new_wisp_id()
        if not storage.wisps.id_taken(conn, wisp_id):
            return wisp_id


def _write_avatar(ctx, user_id, wisp_id, avatar):
    if avatar is None:
        return False
    data = avatar(wisp_id) if callable(avatar) else avatar
    files.write_whole(wisp_record.avatar_path(ctx.data_dir, user_id, wisp_id), data)
    return True


# What a finalised mint adds to a wisp's row.
_MINTED_FIELDS = ("home_blockchain", "network", "nft_category_id", "mint_txid", "commitment", "recipient_address",
                  "wallet_address", "wallet_owner_q_address")


def _insert_wisp(conn, ctx, acct, wisp_id, settings, has_avatar, minted=None):
    """The wisp's row and its genesis block (sealed when asked)."""
    now = account.now_seconds()
    minted = minted or {}
    storage.wisps.insert(conn, {
        "wisp_id": wisp_id, "user_id": acct.user_id, "name": settings["name"],
        "ai_provider": settings["ai_provider"], "ai_model": settings["ai_model"],
        "favorite_color": settings["favorite_color"], "voice_model": settings["voice_model"],
        "tts_enabled": int(bool(settings["voice_model"])), "owner_pubkey": settings["owner_pubkey"],
        "creator": acct.user_id, "birth_timestamp": now, "created_at": account.iso_time(now), "status": "active",
        "has_avatar": int(has_avatar), **{name: minted.get(name) for name in _MINTED_FIELDS}})
    genesis = {"wisp_id": wisp_id, "wisp_name": settings["name"], "genesis_prompt": settings["genesis_prompt"],
               "favorite_color": settings["favorite_color"], "creator": acct.user_id, "birth_timestamp": now,
               "ai_provider": settings["ai_provider"], "ai_model": settings["ai_model"],
               "voice_model": settings["voice_model"]}
    for name in ("home_blockchain", "nft_category_id", "mint_txid", "commitment"):
        if minted.get(name):
            genesis[name] = minted[name]
    if minted.get("wallet_address"):
        genesis["wallet"] = {"p2sh_address": minted["wallet_address"]}
    if has_avatar:
        genesis["avatar"] = {"local_path": wisp_record.avatar_path(ctx.data_dir, acct.user_id, wisp_id)}
    chain.append_block(conn, wisp_id, "GENESIS", genesis, acct.user_id,
                       key=acct if settings["encrypt_genesis"] else None, timestamp=now)


def _in_new_wisp_folder(ctx, user_id, wisp_id, work):
    """Runs `work` (which writes into the wisp's folder inside a transaction); on failure the
    folder goes too, so nothing half-made stays behind."""
    try:
        return work()
    except BaseException:
        files.remove_tree(account.wisp_dir(ctx.data_dir, user_id, wisp_id))
        raise


def _record(ctx, acct, wisp_id):
    conn = ctx.db()
    row = account.require_wisp(conn, acct.user_id, wisp_id)
    wallet.ensure_wallet(conn, acct, row)
    return wisp_record.build(conn, ctx.data_dir, row, acct)


@operation("list-wisps")
def list_wisps(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    rows = storage.wisps.of_user(conn, acct.user_id)
    for row in rows:  # every wisp of the stand-in has a wallet to show
        wallet.ensure_wallet(conn, acct, row)
    return [wisp_record.build(conn, ctx.data_dir, row, acct) for row in rows]


@operation("create-wisp")
def create_wisp(ctx):
    acct = account.sign_in(ctx)
    settings, avatar = _creation_settings(ctx, with_user_address=False)
    if settings["encrypt_genesis"]:
        acct.unlock()  # the slow key derivation, done before taking the database's write lock
    conn = ctx.db()
    with _writing(acct, conn, settings):
        wisp_id = _unused_wisp_id(conn)

        def work():
            has_avatar = _write_avatar(ctx, acct.user_id, wisp_id, avatar)
            _insert_wisp(conn, ctx, acct, wisp_id, settings, has_avatar)

        _in_new_wisp_folder(ctx, acct.user_id, wisp_id, work)
    return _record(ctx, acct, wisp_id)


@operation("prepare-wisp-mint")
def prepare_wisp_mint(ctx):
    acct = account.sign_in(ctx)
    settings, avatar = _creation_settings(ctx, with_user_address=True)
    mint.owner_key_hash(settings["user_address"])  # refuse an unusable address before anything is kept
    if settings["encrypt_genesis"]:
        acct.unlock()  # derived before taking the write lock
    conn = ctx.db()
    pending_id = ids.new_pending_id()
    with _writing(acct, conn, settings):
        wisp_id = _unused_wisp_id(conn)
        ident = mint.identity(pending_id, wisp_id, settings["owner_pubkey"], settings["user_address"])
        request = mint.signing_request(ident, settings["name"])
        genesis = {"genesis_prompt": settings["genesis_prompt"]}
        kept = {k: v for k, v in settings.items() if k != "genesis_prompt"}

        def work():
            kept["has_avatar"] = _write_avatar(ctx, acct.user_id, wisp_id, avatar)
            storage.wisps.insert_pending(conn, {
                "pending_id": pending_id, "user_id": acct.user_id, "wisp_id": wisp_id, "settings": json.dumps(kept),
                "genesis": acct.seal_json(genesis) if settings["encrypt_genesis"] else json.dumps(genesis),
                "genesis_encrypted": int(settings["encrypt_genesis"]), "user_address": settings["user_address"],
                "category_id": ident["category"].hex(), "commitment": ident["commitment"].hex(),
                "wc_transaction": request, "created_at": account.iso_time()})

        _in_new_wisp_folder(ctx, acct.user_id, wisp_id, work)
    return {"pending_id": pending_id, "wisp_id": wisp_id, "wc_transaction": request,
            "category_id": ident["category"].hex(), "commitment": ident["commitment"].hex()}


@operation("finalize-wisp-mint")
def finalize_wisp_mint(ctx):
    acct = account.sign_in(ctx)
    found = options.parse(ctx.args, 1, {"pending-id": options.VALUE, "mint-txid": options.VALUE},
                          ("pending-id", "mint-txid"))
    pending_id = ids.pending_id(found["pending-id"])
    if not _TXID.fullmatch(found["mint-txid"]):
        raise BackendError("Invalid mint transaction id: expected 64 hexadecimal digits")
    txid = found["mint-txid"].lower()
    acct.unlock()  # a sealed genesis may need it; derived before taking the write lock
    conn = ctx.db()
    with account.sealing_write(acct, conn):
        pending = storage.wisps.pending(conn, pending_id, acct.user_id)
        if pending is None:
            raise BackendError("Pending registration not found")
        if pending["mint_txid"] is None:
            settings = json.loads(pending["settings"])
            genesis = (acct.open_json(pending["genesis"]) if pending["genesis_encrypted"]
                       else json.loads(pending["genesis"]))
            settings["genesis_prompt"] = genesis["genesis_prompt"]
            ident = mint.identity(pending_id, pending["wisp_id"], settings["owner_pubkey"], pending["user_address"])
            minted = {"home_blockchain": "bitcoincash", "network": ident["network"],
                      "nft_category_id": pending["category_id"], "mint_txid": txid,
                      "commitment": pending["commitment"], "recipient_address": ident["recipient_address"],
                      "wallet_address": ident["wallet_address"], "wallet_owner_q_address": ident["owner_q_address"]}
            _insert_wisp(conn, ctx, acct, pending["wisp_id"], settings, settings.get("has_avatar", False), minted)
            storage.wisps.finish_pending(conn, pending_id, txid)
        elif pending["mint_txid"] != txid:
            raise BackendError("This registration was already finalized with another transaction")
    social.publish_later(ctx, acct, [pending["wisp_id"]])  # on the network from its first moment
    # Finalising again with the same transaction answers the same wisp.
    return _record(ctx, acct, pending["wisp_id"])


@operation("list-pending-registrations")
def list_pending_registrations(ctx):
    user_id = account.known_user(ctx)
    rows = storage.wisps.open_pendings(ctx.db(), user_id)
    return [{"pending_id": row["pending_id"], "wisp_id": row["wisp_id"], "name": json.loads(row["settings"])["name"],
             "category_id": row["category_id"], "commitment": row["commitment"], "user_address": row["user_address"],
             "created_at": row["created_at"]} for row in rows]
