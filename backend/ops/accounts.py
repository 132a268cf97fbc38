"""Accounts: the first-run check, signing in, creating, deleting and migrating an account, and
changing its master password."""
import os
import shutil
import sqlite3
import tempfile
import time
import urllib.parse

from wisps_backend import account, files, ids, options, passwords, sealing, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import hub_link, social


def _auth_answer(success, user_id=None, data_dir=None, error=None):
    return {"success": success, "user_id": user_id, "data_dir": data_dir, "error": error}


@operation("check-first-run")
def check_first_run(ctx):
    users = storage.accounts.user_ids(ctx.db())
    return {"is_first_run": not users, "users": users}


@operation("warm-up")
def warm_up(ctx):
    storage.accounts.count_users(ctx.db())
    return {"success": True}


@operation("authenticate")
def authenticate(ctx):
    user_id = ids.user_id(ctx.arg(0, "username"), "username")
    password = ctx.secret("password")
    conn = ctx.db()
    try:
        acct = account.check_password(ctx.state, conn, user_id, password)
    except BackendError as e:  # a refused sign-in is an answer, not a failure
        return _auth_answer(False, error=e.message)
    os.makedirs(account.account_dir(ctx.data_dir, user_id), mode=0o700, exist_ok=True)
    account.remember_signed_in(conn, user_id)
    acct.hold()
    social.publish_later(ctx, acct, storage.wisps.minted_ids_of_user(conn, user_id))
    hub_link.keep(ctx.state, ctx.data_dir, acct)  # and keeps them there while the owner is signed in
    return _auth_answer(True, user_id, ctx.data_dir)


@operation("forget-password")
def forget_password(ctx):
    """The app locked or signed out: the next call with a password is checked the slow way until
    someone signs in again."""
    options.no_more(ctx.args, 0)
    ctx.state.held_passwords.drop()
    return {"success": True}


# Creation either finishes well inside the app's time-out or undoes itself: the database wait is
# bounded below it, and a creation that still finds itself late just before committing (the
# process was stopped meanwhile) rolls back, so an account the app was told failed never
# appears later. `clock` is replaced in tests.
CREATION_DEADLINE_S = 20.0
clock = time.monotonic


@operation("create-user-account")
def create_user_account(ctx):
    started = clock()
    user_id = ids.user_id(ctx.arg(0, "user_id"))
    password = ctx.secret("password")
    if not password:
        return _auth_answer(False, error="Password cannot be empty")
    conn = ctx.db()
    if account.find_user(conn, user_id) is not None:
        return _auth_answer(False, error="User already exists")
    password_hash = passwords.hash_password(password)
    folder = account.account_dir(ctx.data_dir, user_id)
    key_salt = sealing.new_salt()
    with storage.writing(conn):
        if account.find_user(conn, user_id) is not None:  # created meanwhile by another request
            return _auth_answer(False, error="User already exists")
        storage.accounts.insert_user(conn, user_id, password_hash, key_salt, account.iso_time())
        storage.accounts.set_signed_in(conn, user_id)
        # A folder without a row is what an account deleted or killed half-way left behind.
        if not files.remove_tree(folder):
            raise BackendError("Cannot clear an old folder of this name")
        if clock() - started > CREATION_DEADLINE_S:
            raise BackendError("Account creation took too long; nothing was created")
    # The folder comes after the row: a kill in between leaves an account whose folder is made
    # at sign-in, never a folder without an account.
    os.makedirs(folder, mode=0o700, exist_ok=True)
    ctx.state.held_passwords.hold(user_id, password_hash, key_salt, password)  # creating signs in
    return _auth_answer(True, user_id, ctx.data_dir)


@operation("delete-user-account")
def delete_user_account(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        wisps = storage.wisps.count_for_user(conn, acct.user_id)
        storage.accounts.delete_user(conn, acct.user_id)
    ctx.state.held_passwords.drop()
    if not files.remove_tree(account.account_dir(ctx.data_dir, acct.user_id)):
        raise BackendError("The account was deleted, but some of its files could not be removed")
    return {"success": True, "user_id": acct.user_id, "deleted_wisps": wisps}


def _reseal_all(conn, user_id, old_key, new_key):
    """Seals every sealed item of the account again under the new key; returns how many."""
    count = 0
    for kind, key, sealed in storage.accounts.sealed_items(conn, user_id):
        storage.accounts.store_sealed_item(conn, kind, key, new_key.seal_json(old_key.open_json(sealed)))
        count += 1
    return count


def _all_open(conn, user_id, key):
    """Raises SealError unless every sealed item of the account opens with `key`."""
    for _, _, sealed in storage.accounts.sealed_items(conn, user_id):
        key.open_json(sealed)


@operation("change-master-password")
def change_master_password(ctx):
    user_id = ids.user_id(ctx.arg(0, "user_id"))
    password = ctx.secret("password")
    old_password = ctx.secret("old_password", required=False)
    new_password = ctx.secret("new_password")
    if old_password is not None and old_password != password:
        raise BackendError(account.INVALID_PASSWORD)
    if not new_password:
        return {"success": False, "re_encrypted_count": 0, "error": "New password cannot be empty"}
    conn = ctx.db()
    acct = account.check_password(ctx.state, conn, user_id, password)
    acct.unlock()
    new_hash, new_salt = passwords.hash_password(new_password), sealing.new_salt()
    new_key = sealing.Key(new_password, new_salt)
    # After every sealing write of the account still running here, and checked inside the
    # transaction, so a concurrent change or sealing write cannot slip between.
    with account.sealing_write(acct, conn):
        try:
            count = _reseal_all(conn, user_id, acct, new_key)
            _all_open(conn, user_id, new_key)  # nothing commits that the new password cannot open
        except (sealing.SealError, ValueError):
            raise BackendError("Cannot re-encrypt the account: some data does not open with the current "
                               "password. Nothing was changed.") from None
        storage.accounts.set_password(conn, user_id, new_hash, new_salt)
    # The session goes on under the new password; its key is the one just derived.
    ctx.state.held_passwords.hold(user_id, new_hash, new_salt, new_password, new_key)
    return {"success": True, "re_encrypted_count": count, "error": None}


# ---- migration from an older data folder ----

def _old_database(old_dir, data_dir):
    if not old_dir or not os.path.isabs(old_dir):
        raise BackendError("The old data folder must be an absolute path")
    if not os.path.isdir(old_dir):
        raise BackendError("The old data folder does not exist")
    if os.path.realpath(old_dir) == os.path.realpath(data_dir):
        raise BackendError("The old data folder is the current one")
    path = os.path.join(old_dir, storage.DATABASE_NAME)
    if not os.path.isfile(path) or os.path.islink(path):
        raise BackendError("No accounts found in the old data folder")
    return sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(path), uri=True, timeout=10)


def _copy_account_files(source, target):
    """Copies the account's folder (regular files and folders only; links are not followed)."""
    def skip_links(folder, names):
        return [name for name in names if os.path.islink(os.path.join(folder, name))
                or not (os.path.isfile(os.path.join(folder, name)) or os.path.isdir(os.path.join(folder, name)))]

    if os.path.isdir(source) and not os.path.islink(source):
        shutil.copytree(source, target, ignore=skip_links)
    else:
        os.makedirs(target, mode=0o700)


@operation("migrate-user-data")
def migrate_user_data(ctx):
    old_dir = ctx.arg(0, "old_data_dir")
    user_id = ids.user_id(ctx.arg(1, "user_id"))
    conn = ctx.db()
    if account.find_user(conn, user_id) is not None:
        raise BackendError("User already exists")
    old = _old_database(old_dir, ctx.data_dir)
    try:
        rows = storage.accounts.account_rows(old, user_id)
    except sqlite3.Error:
        raise BackendError("The old data folder cannot be read") from None
    finally:
        old.close()
    if not rows["users"][1]:
        raise BackendError("User not found in the old data folder")
    names, wisps = rows["wisps"]
    if any(storage.wisps.exists(conn, row[names.index("wisp_id")]) for row in wisps):
        raise BackendError("Some of this account's wisps already exist here")

    users_root = account.users_root(ctx.data_dir)
    os.makedirs(users_root, mode=0o700, exist_ok=True)
    staging = tempfile.mkdtemp(dir=users_root, prefix=".migrating-")
    target = account.account_dir(ctx.data_dir, user_id)
    try:
        _copy_account_files(os.path.join(account.users_root(old_dir), user_id), os.path.join(staging, "account"))
        with storage.writing(conn):
            if account.find_user(conn, user_id) is not None:
                raise BackendError("User already exists")
            storage.accounts.insert_account_rows(conn, rows)
            files.remove_tree(target)  # a leftover of an account deleted long ago
            os.replace(os.path.join(staging, "account"), target)
    except sqlite3.IntegrityError:
        raise BackendError("The old data folder holds account data in a form this backend cannot take") from None
    except OSError as e:
        raise BackendError("Cannot copy the account's files: %s" % (e.strerror or type(e).__name__)) from None
    finally:
        files.remove_tree(staging)
    return {"success": True, "user_id": user_id, "migrated_wisps": len(rows["wisps"][1])}
