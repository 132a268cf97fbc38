"""Backups: one wisp or a whole account to and from an encrypted file, to and from IPFS through
the pinning service, and the listing of an account's backups there.

A backup holds each wisp as its row, its permanent blocks (opened, then re-sealed under the
restoring account's key, each checked against its hash), its session, model policy, whitelist,
wallet (with its key) and files; an account backup adds the account's preferences, settings
documents, API keys and owner keys. The whole payload is encrypted (backup_file.py).

A restore under the user id "_restore" brings back the backup's account itself (created with the
new master password, or the existing one opened with it); under a signed-in user it adds the
backup's wisps to that account. Either way it is one transaction: all of it or nothing, and a
wisp that already exists here is skipped (the answer names those another account holds)."""
import base64
import os
import stat

from wisps_backend import account, api_keys, backup_file, files, ids, passwords, pinning, sealing, storage, wisp_package
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation


RESTORE_USER = "_restore"
# A wisp's own rows beside its row and blocks, parents first. Names here are ours; a backup's
# table and column names are only ever matched against them, never put into SQL.
_WISP_TABLES = ("sessions", "session_blocks", "model_policies", "whitelists", "wallet_history")
_MAX_FILES_PER_WISP = 10000
_MAX_PATH_DEPTH = 8


# ---- paths ----

def _outside_data(path, data_dir, field):
    if not isinstance(path, str) or not path or "\x00" in path:
        raise BackendError("The %s is empty" % field)
    if not os.path.isabs(path):
        raise BackendError("The %s must be an absolute path" % field)
    real, data = os.path.realpath(path), os.path.realpath(data_dir)
    if os.path.commonpath([real, data]) == data:
        raise BackendError("Backups cannot be kept inside the app's data folder")
    return path


def _write_backup(path, data, data_dir):
    path = _outside_data(path, data_dir, "backup path")
    if os.path.isdir(path):
        raise BackendError("The backup path is a folder")
    try:
        files.write_whole(path, data)
    except OSError as e:
        raise BackendError("Cannot write the backup: %s" % (e.strerror or type(e).__name__)) from None
    return path


def _read_backup(path, data_dir):
    path = _outside_data(path, data_dir, "backup file path")
    limit = backup_file.max_payload_bytes()
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0))
    except OSError as e:
        raise BackendError("Cannot read the backup file: %s" % (e.strerror or type(e).__name__)) from None
    with os.fdopen(fd, "rb") as f:
        info = os.fstat(f.fileno())
        if not stat.S_ISREG(info.st_mode):
            raise BackendError("The backup path is not a file")
        # Refused by its size before any of it is read, not after a gigabyte of it is in memory.
        if info.st_size > limit:
            raise BackendError("The backup file is larger than this app accepts")
        data = files.read_bounded(f, limit)
    if data is None:
        raise BackendError("The backup file is larger than this app accepts")
    return data


def _safe_relative(path):
    if not isinstance(path, str) or not path or path.startswith("/") or "\\" in path or "\x00" in path:
        raise BackendError(backup_file.DAMAGED)
    parts = path.split("/")
    if len(parts) > _MAX_PATH_DEPTH or any(p in ("", ".", "..") or len(p.encode("utf-8")) > 255 for p in parts):
        raise BackendError(backup_file.DAMAGED)
    return parts


# ---- writing a payload ----

def _wisp_files(folder):
    found = {}
    for root, dirs, names in os.walk(folder, followlinks=False):
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(root, d))]
        for name in names:
            full = os.path.join(root, name)
            if name.startswith(".tmp-") or os.path.islink(full) or not os.path.isfile(full):
                continue
            with open(full, "rb") as f:
                found[os.path.relpath(full, folder).replace(os.sep, "/")] = base64.b64encode(f.read()).decode()
    return found


def _wisp_payload(ctx, conn, acct, wisp):
    package = wisp_package.build(conn, acct, wisp)
    package["has_avatar"] = bool(wisp["has_avatar"])
    package["tables"] = {t: [dict(r) for r in storage.tables.wisp_rows(conn, t, wisp["wisp_id"])]
                         for t in _WISP_TABLES}
    row = storage.wallets.get(conn, wisp["wisp_id"])
    if row is not None:
        try:
            secret = acct.open_json(row["sealed_secret"])
        except (sealing.SealError, ValueError):
            raise BackendError("The wallet of %s cannot be opened with this password" % wisp["name"]) from None
        package["wallet"] = {"address": row["address"], "wisp_pubkey": row["wisp_pubkey"], "secret": secret,
                             "balance_sats": row["balance_sats"]}
    package["files"] = _wisp_files(account.wisp_dir(ctx.data_dir, acct.user_id, wisp["wisp_id"]))
    return package


def _opened(acct, rows, what):
    try:
        return [dict(r, value=acct.open_json(r["value"])) for r in rows]
    except (sealing.SealError, ValueError):
        raise BackendError("Some saved %s cannot be opened with this password" % what) from None


def _account_payload(ctx, acct):
    conn = ctx.db()
    wisps = storage.wisps.active_of_user(conn, acct.user_id)
    prefs = storage.accounts.block_preferences(conn, acct.user_id)
    return {
        "user_id": acct.user_id,
        "created_at": account.iso_time(),
        "preferences": {k: prefs[k] for k in prefs.keys() if k != "user_id"} if prefs else None,
        "documents": [{"name": r["name"], "value": r["value"]} for r in storage.accounts.documents(conn, acct.user_id)],
        "api_keys": _opened(acct, [{"provider": r["provider"], "value": r["sealed_key"]}
                                   for r in storage.accounts.api_keys(conn, acct.user_id)], "API keys"),
        "owner_keys": _opened(acct, [{"nft_address": r["nft_address"], "value": r["sealed_key"]}
                                     for r in storage.wallets.owner_keys(conn, acct.user_id)], "owner keys"),
        "wisps": [_wisp_payload(ctx, conn, acct, w) for w in wisps],
    }


# ---- restoring a payload ----

def _insert(conn, table, row, fixed):
    """Inserts a backup's row into one of our tables: only the table's own columns, scalars only."""
    if not isinstance(row, dict):
        raise BackendError(backup_file.DAMAGED)
    known = set(storage.tables.columns(conn, table))
    values = {k: v for k, v in row.items() if isinstance(k, str) and k in known}
    if any(v is not None and not isinstance(v, (str, int, float)) for v in values.values()):
        raise BackendError(backup_file.DAMAGED)
    values.update(fixed)
    storage.tables.insert_values(conn, table, {n: values[n] for n in sorted(values)}, "REPLACE")


def _decoded_files(package):
    found = package.get("files") or {}
    if not isinstance(found, dict) or len(found) > _MAX_FILES_PER_WISP:
        raise BackendError(backup_file.DAMAGED)
    out = []
    for rel, text in found.items():
        parts = _safe_relative(rel)
        try:
            out.append((parts, base64.b64decode(text, validate=True)))
        except (TypeError, ValueError):
            raise BackendError(backup_file.DAMAGED) from None
    return out


def _restore_wisp(conn, acct, package):
    """Puts one wisp into the open transaction: (its id, None), or (None, the account that
    already holds it here). A wisp's id, keys and wallet are its own across the whole data folder,
    so one held by another account on this computer cannot be restored into this one."""
    wisp = package.get("wisp") if isinstance(package, dict) else None
    if not isinstance(wisp, dict):
        raise BackendError(backup_file.DAMAGED)
    wisp_id = ids.wisp_id(str(wisp.get("wisp_id")))
    held = storage.wisps.get(conn, wisp_id)
    if held is not None:
        return None, held["user_id"]
    try:
        wisp_package.restore(conn, acct, wisp, package.get("blocks") or [])
    except (KeyError, TypeError, ValueError):
        raise BackendError(backup_file.DAMAGED) from None
    storage.wisps.set_column(conn, wisp_id, "has_avatar", int(bool(package.get("has_avatar"))))
    tables = package.get("tables") or {}
    if not isinstance(tables, dict):
        raise BackendError(backup_file.DAMAGED)
    for table in _WISP_TABLES:
        rows = tables.get(table) or []
        if not isinstance(rows, list):
            raise BackendError(backup_file.DAMAGED)
        for row in rows:
            _insert(conn, table, row, {"wisp_id": wisp_id})
    wallet = package.get("wallet")
    if isinstance(wallet, dict):
        try:
            storage.wallets.insert(conn, wisp_id, str(wallet["address"]), str(wallet["wisp_pubkey"]),
                                   acct.seal_json(wallet["secret"]), int(wallet["balance_sats"]))
        except (KeyError, TypeError, ValueError):
            raise BackendError(backup_file.DAMAGED) from None
    return wisp_id, None


def _place_files(data_dir, user_id, placed):
    """Writes the restored wisps' files; on failure removes what it wrote and raises."""
    written = []
    try:
        for wisp_id, found in placed:
            folder = account.wisp_dir(data_dir, user_id, wisp_id)
            files.remove_tree(folder)  # a leftover of a wisp deleted long ago
            written.append(folder)
            os.makedirs(folder, mode=0o700, exist_ok=True)
            for parts, data in found:
                files.write_whole(account.inside(folder, *parts), data)
    except (OSError, BackendError):
        for folder in written:
            files.remove_tree(folder)
        raise BackendError("Cannot write the restored wisps' files; nothing was restored") from None


def _restore(ctx, payload, user_id, new_password, own_account):
    """Restores `payload` into `user_id`; (imported, skipped, user id, held elsewhere). Skipped
    counts every wisp not restored; held elsewhere names those among them that another account
    on this computer holds ({"wisp_name", "user_id"})."""
    if not isinstance(payload, dict) or not isinstance(payload.get("wisps"), list):
        raise BackendError(backup_file.DAMAGED)
    conn = ctx.db()
    created = False
    if own_account:
        user_id = ids.user_id(str(payload.get("user_id") or ""))
        if user_id == RESTORE_USER:
            raise BackendError(backup_file.DAMAGED)
        row = account.find_user(conn, user_id)
        if row is None:
            if not new_password:
                raise BackendError("The new master password cannot be empty")
            created = True
            row = {"user_id": user_id, "password_hash": passwords.hash_password(new_password),
                   "key_salt": sealing.new_salt(), "created_at": account.iso_time()}
            acct = account.Account(ctx.state, row, new_password)
        else:
            try:
                acct = account.check_password(ctx.state, conn, user_id, new_password)
            except BackendError:
                raise BackendError("An account named %s already exists here and this master password does not "
                                   "open it" % user_id) from None
    else:
        acct = account.check_password(ctx.state, conn, ids.user_id(user_id), new_password)
    acct.unlock()
    decoded = [(p, _decoded_files(p)) for p in payload["wisps"] if isinstance(p, dict)]
    imported, skipped, placed, elsewhere = 0, 0, [], []
    with acct.exclusive(), storage.writing(conn):
        if created:
            if account.find_user(conn, acct.user_id) is not None:
                raise BackendError("User already exists")
            storage.accounts.insert_user(conn, row["user_id"], row["password_hash"], row["key_salt"],
                                         row["created_at"])
        acct.require_current(conn)
        for package, found in decoded:
            wisp_id, holder = _restore_wisp(conn, acct, package)
            if wisp_id is None:
                skipped += 1
                if holder != acct.user_id:
                    elsewhere.append({"wisp_name": str(package["wisp"].get("name") or ""), "user_id": holder})
            else:
                imported += 1
                placed.append((wisp_id, found))
        if own_account:
            _restore_account_rows(conn, acct, payload, created)
        _place_files(ctx.data_dir, acct.user_id, placed)
    if created:
        os.makedirs(account.account_dir(ctx.data_dir, acct.user_id), mode=0o700, exist_ok=True)
    return imported, skipped, acct.user_id, elsewhere


def held_elsewhere_text(held):
    return ("%s belongs to the account %s on this computer, and a wisp lives in one account per computer: "
            "sign in as %s to use it, or delete it in that account first to restore it here"
            % (held["wisp_name"] or "This wisp", held["user_id"], held["user_id"]))


def _restore_account_rows(conn, acct, payload, created):
    """The account's own settings: all of them for a new account, only what is missing otherwise."""
    on_conflict = "REPLACE" if created else "IGNORE"
    try:
        prefs = payload.get("preferences")
        if isinstance(prefs, dict):
            known = set(storage.tables.columns(conn, "block_preferences")) - {"user_id"}
            values = {k: v for k, v in prefs.items() if k in known and isinstance(v, (int, bool))}
            if values.keys() == known:
                storage.accounts.put_block_preferences(conn, acct.user_id, {n: values[n] for n in sorted(values)},
                                                       on_conflict)
        for doc in payload.get("documents") or []:
            storage.accounts.put_document(conn, acct.user_id, str(doc["name"]), str(doc["value"]), on_conflict)
        for key in payload.get("api_keys") or []:
            storage.accounts.put_api_key(conn, acct.user_id, str(key["provider"]), acct.seal_json(key["value"]),
                                         account.iso_time(), on_conflict)
        for key in payload.get("owner_keys") or []:
            storage.wallets.put_owner_key(conn, acct.user_id, str(key["nft_address"]), acct.seal_json(key["value"]),
                                          on_conflict)
    except (KeyError, TypeError, AttributeError):
        raise BackendError(backup_file.DAMAGED) from None


def _restore_answer(imported, skipped, user_id, elsewhere):
    return {"success": True, "imported_count": imported, "skipped_count": skipped, "user_id": user_id,
            "error": None, "held_elsewhere": elsewhere}


def _restore_account(ctx, data):
    user_id = ids.user_id(ctx.arg(0, "user_id"))
    wallet_sig = ctx.secret("wallet_sig", required=False)
    payload = backup_file.open_backup(data, "account", ctx.secret("import_password"), wallet_sig)
    own = user_id == RESTORE_USER
    new_password = ctx.secret("master_password") if own else ctx.secret("password")
    return _restore_answer(*_restore(ctx, payload, user_id, new_password, own))


# ---- operations ----

@operation("export-account-backup")
def export_account_backup(ctx):
    acct = account.sign_in(ctx)
    path = ctx.arg(1, "export_path")
    _outside_data(path, ctx.data_dir, "backup path")
    payload = _account_payload(ctx, acct)
    data = backup_file.seal(payload, "account", ctx.secret("export_password"),
                            ctx.secret("wallet_sig", required=False))
    written = _write_backup(path, data, ctx.data_dir)
    return {"success": True, "file_path": written, "wisp_count": len(payload["wisps"]), "error": None}


@operation("import-account-backup")
def import_account_backup(ctx):
    ids.user_id(ctx.arg(0, "user_id"))
    return _restore_account(ctx, _read_backup(ctx.arg(1, "import_path"), ctx.data_dir))


@operation("export-account-backup-ipfs")
def export_account_backup_ipfs(ctx):
    acct = account.sign_in(ctx)
    token = api_keys.pinata_token(ctx.db(), acct)
    if token is None:
        return {"success": False, "wisp_count": 0, "ipfs_cid": None, "error": api_keys.PINATA_MISSING}
    payload = _account_payload(ctx, acct)
    data = backup_file.seal(payload, "account", ctx.secret("export_password"),
                            ctx.secret("wallet_sig", required=False))
    stamp = account.iso_time().replace(":", "").replace("-", "")
    content_id = pinning.pin_bytes(token, data, "wisps-backup-%s-%s" % (acct.user_id, stamp),
                                   {"kind": "account-backup", "user_id": acct.user_id})
    return {"success": True, "wisp_count": len(payload["wisps"]), "ipfs_cid": content_id, "error": None}


@operation("import-account-backup-ipfs")
def import_account_backup_ipfs(ctx):
    ids.user_id(ctx.arg(0, "user_id"))
    return _restore_account(ctx, pinning.fetch(ctx.arg(1, "ipfs_cid")))


@operation("list-account-backups-pinata")
def list_account_backups_pinata(ctx):
    ids.user_id(ctx.arg(0, "user_id"))
    try:
        token = pinning.check_token(ctx.secret("pinata_jwt"))
    except BackendError as e:
        return {"success": False, "backups": [], "error": e.message}
    return {"success": True, "backups": pinning.list_pins(token, "account-backup"), "error": None}


@operation("sync-wisp-to-ipfs-backup")
def sync_wisp_to_ipfs_backup(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    token = api_keys.pinata_token(conn, acct)
    if token is None:
        return {"success": False, "ipfs_cid": None, "error": api_keys.PINATA_MISSING}
    payload = {"user_id": acct.user_id, "wisps": [_wisp_payload(ctx, conn, acct, wisp)]}
    data = backup_file.seal(payload, "wisp", ctx.secret("export_password"), ctx.secret("wallet_sig", required=False))
    content_id = pinning.pin_bytes(token, data, "wisps-wisp-%s" % wisp["wisp_id"],
                                   {"kind": "wisp-backup", "user_id": acct.user_id, "wisp_id": wisp["wisp_id"]})
    return {"success": True, "ipfs_cid": content_id, "error": None}


def _signed_in_account(ctx):
    """export-wisp and import-wisp name no account: they act on the one signed in here, opened
    with the master password."""
    user_id = storage.accounts.signed_in_user(ctx.db())
    if user_id is None:
        raise BackendError(account.NOT_SIGNED_IN)
    return account.check_password(ctx.state, ctx.db(), user_id, ctx.secret("master_password"))


@operation("export-wisp")
def export_wisp(ctx):
    acct = _signed_in_account(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ids.wisp_id(ctx.arg(0, "wisp_id")))
    path = ctx.arg(1, "export_path")
    _outside_data(path, ctx.data_dir, "export path")
    package = _wisp_payload(ctx, conn, acct, wisp)
    data = backup_file.seal({"user_id": acct.user_id, "wisps": [package]}, "wisp", ctx.secret("export_password"))
    written = _write_backup(path, data, ctx.data_dir)
    return {"success": True, "file_path": written, "block_count": len(package["blocks"]), "wisp_name": wisp["name"],
            "wisp_id": wisp["wisp_id"], "error": None}


@operation("import-wisp")
def import_wisp(ctx):
    acct = _signed_in_account(ctx)
    data = _read_backup(ctx.arg(0, "import_path"), ctx.data_dir)
    payload = backup_file.open_backup(data, "wisp", ctx.secret("import_password"))
    wisps = payload.get("wisps") if isinstance(payload, dict) else None
    if not isinstance(wisps, list) or len(wisps) != 1 or not isinstance(wisps[0], dict):
        raise BackendError(backup_file.DAMAGED)
    package = wisps[0]
    imported, _, _, elsewhere = _restore(ctx, payload, acct.user_id, ctx.secret("master_password"), False)
    wisp = package.get("wisp") or {}
    if not imported:
        return {"success": False, "wisp_id": wisp.get("wisp_id"), "wisp_name": wisp.get("name"), "block_count": 0,
                "error": held_elsewhere_text(elsewhere[0]) if elsewhere else "This wisp is already here"}
    return {"success": True, "wisp_id": wisp.get("wisp_id"), "wisp_name": wisp.get("name"),
            "block_count": len(package.get("blocks") or []), "error": None}
