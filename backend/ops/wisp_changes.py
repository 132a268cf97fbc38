"""Changing and removing a wisp: its settings, its avatar, deleting it, resetting it, and
clearing away folders of wisps whose creation never finished."""
import os

from wisps_backend import account, avatars, cashaddr, chain, files, ids, options, pinning, storage, wisp_record
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import social, wallet
from .wisps import check_color


@operation("update-wisp-config")
def update_wisp_config(ctx):
    # The app sends the password only when it has one; when it does, it must be the right one.
    if ctx.secret("password", required=False) is not None:
        user_id = account.sign_in(ctx).user_id
    else:
        user_id = account.known_user(ctx)
    wisp_id = ids.wisp_id(ctx.arg(1, "wisp_id"))
    values = [ctx.arg(i, field) for i, field in enumerate(
        ("user_id", "wisp_id", "ai_model", "voice_model", "favorite_color", "tts_enabled", "evaluation_model"))]
    options.no_more(ctx.args, 7)
    ai_model, voice_model, color, tts, evaluation_model = values[2:]
    changes = {}  # an empty value leaves its setting as it is
    if ai_model:
        changes["ai_model"] = ai_model
    if voice_model:
        changes["voice_model"] = voice_model
    if color:
        changes["favorite_color"] = check_color(color)
    if tts:
        changes["tts_enabled"] = int(options.boolean(tts, "tts-enabled"))
    if evaluation_model:
        changes["evaluation_model"] = evaluation_model
    conn = ctx.db()
    with storage.writing(conn):
        account.require_wisp(conn, user_id, wisp_id)
        for column, value in changes.items():  # column names come from the fixed set above
            storage.wisps.set_column(conn, wisp_id, column, value)
    return {"success": True, "wisp_id": wisp_id, "updated": sorted(changes)}


@operation("update-wisp-avatar")
def update_wisp_avatar(ctx):
    user_id = account.known_user(ctx)
    wisp_id = ids.wisp_id(ctx.arg(1, "wisp_id"))
    path = ctx.arg(2, "avatar_path")
    options.no_more(ctx.args, 3)
    conn = ctx.db()
    account.require_wisp(conn, user_id, wisp_id)
    try:
        data = files.read_image(path, ctx.data_dir)
    except BackendError as e:  # a picture that cannot be used is the user's to fix, not a fault
        return {"success": False, "wisp_id": wisp_id, "error": e.message}
    target = wisp_record.avatar_path(ctx.data_dir, user_id, wisp_id)
    with storage.writing(conn):
        account.require_wisp(conn, user_id, wisp_id)
        files.write_whole(target, data)
        storage.wisps.set_column(conn, wisp_id, "has_avatar", 1)
        # A CID pinned for the old picture no longer names this one.
        storage.wisps.set_column(conn, wisp_id, "avatar_ipfs_cid", None)
    return {"success": True, "wisp_id": wisp_id, "avatar_local_path": target}


@operation("upload-avatar-to-ipfs")
def upload_avatar_to_ipfs(ctx):
    acct = account.sign_in(ctx)
    options.no_more(ctx.args, 2)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    answer = {"success": False, "wisp_id": wisp["wisp_id"], "wisp_name": wisp["name"], "avatar_ipfs_cid": None,
              "ipfs_gateway_url": None, "message": None, "error": None}
    try:
        content_id = avatars.pin(conn, ctx.data_dir, acct, wisp)
    except BackendError as e:
        return dict(answer, error=e.message)
    social.publish_later(ctx, acct, [wisp["wisp_id"]])  # the network's registry shows the new icon
    return dict(answer, success=True, avatar_ipfs_cid=content_id,
                ipfs_gateway_url="%s/ipfs/%s" % (pinning.gateway_base(), content_id),
                message="Avatar pinned on IPFS")


def _delete_answer(success, wisp_id, swept_sats=None, error=None):
    return {"success": success, "wisp_id": wisp_id, "swept_sats": swept_sats, "error": error}


@operation("delete-wisp")
def delete_wisp(ctx):
    acct = account.sign_in(ctx)
    wisp_id = ids.wisp_id(ctx.arg(1, "wisp_id"))
    sweep = options.parse(ctx.args, 2, {"sweep-address": options.VALUE}).get("sweep-address")
    conn = ctx.db()
    account.require_wisp(conn, acct.user_id, wisp_id)
    swept = None
    if sweep:
        try:
            cashaddr.decode(sweep)
        except BackendError:
            return _delete_answer(False, wisp_id, error="Invalid sweep address")
        # The wallet's key goes with the wisp: its money leaves first, or the wisp stays.
        wisp = account.require_wisp(conn, acct.user_id, wisp_id)
        answer = wallet.sweep(ctx, acct, wisp, sweep, key_goes=True)
        if not answer["success"] and answer["error"] != wallet.NOTHING_TO_SWEEP:
            return _delete_answer(False, wisp_id, error="The wisp was kept: its wallet could not be swept. "
                                                         + answer["error"])
        swept = answer["swept_sats"]
    with storage.writing(conn):
        account.require_wisp(conn, acct.user_id, wisp_id)
        storage.wisps.delete(conn, wisp_id)
        # A finalised registration must not bring the wisp back if finalised again.
        storage.wisps.delete_pendings_of(conn, wisp_id)
    if not files.remove_tree(account.wisp_dir(ctx.data_dir, acct.user_id, wisp_id)):
        raise BackendError("The wisp was deleted, but some of its files could not be removed")
    return _delete_answer(True, wisp_id, swept_sats=swept)


@operation("reset-wisp")
def reset_wisp(ctx):
    acct = account.sign_in(ctx)
    wisp_id = ids.wisp_id(ctx.arg(1, "wisp_id"))
    options.no_more(ctx.args, 2)
    conn = ctx.db()
    with storage.writing(conn):
        account.require_wisp(conn, acct.user_id, wisp_id)
        # The genesis block, the NFT and the avatar stay; memories and the session go.
        storage.blocks.delete_after_genesis(conn, wisp_id)
        chain.end_session(conn, wisp_id)
        storage.wisps.set_column(conn, wisp_id, "status", "active")
    return _delete_answer(True, wisp_id)


@operation("cleanup-incomplete-wisps")
def cleanup_incomplete_wisps(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    root = account.wisps_root(ctx.data_dir, acct.user_id)
    deleted = []
    # Inside a write transaction: a wisp being created holds it while it writes its folder, so
    # its folder is never taken for an abandoned one.
    with storage.writing(conn):
        keep = storage.wisps.ids_kept_for_user(conn, acct.user_id)
        try:
            entries = list(os.scandir(root))
        except FileNotFoundError:
            entries = []
        for entry in sorted(entries, key=lambda e: e.name):
            if entry.name in keep or not entry.is_dir(follow_symlinks=False):
                continue
            if files.remove_tree(entry.path):
                deleted.append(entry.path)
    return {"success": True, "deleted_count": len(deleted), "deleted_dirs": deleted}
