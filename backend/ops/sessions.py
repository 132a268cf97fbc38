"""A wisp's session and memory blocks: whether it has a session, anchoring it into the chain or
discarding it (whole, block by block, or its last block), listing the blocks, recalling the
last context, and the user's anchoring preferences."""
import json

from wisps_backend import account, chain, ids, options, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

# The preferences in answer order, each with its flag, its kind and its default.
PREFERENCES = (
    ("individual_auto_anchor", "individual-auto-anchor", bool, True),
    ("individual_anchor_threshold", "individual-anchor-threshold", int, 10),
    ("group_auto_anchor", "group-auto-anchor", bool, True),
    ("group_anchor_threshold", "group-anchor-threshold", int, 5),
    ("auto_sync_ipfs_on_anchor", "auto-sync-ipfs-on-anchor", bool, True),
    ("auto_sync_ipfs_periodic", "auto-sync-ipfs-periodic", bool, True),
    ("auto_sync_ipfs_interval", "auto-sync-ipfs-interval", int, 15),
)
_I32_MAX = 2 ** 31 - 1
_KEY_POINTS = 5
_KEY_POINT_LENGTH = 80


def _signed_in_wisp(ctx):
    acct = account.sign_in(ctx)
    wisp = account.require_wisp(ctx.db(), acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    return acct, wisp


@operation("check-sessions")
def check_sessions(ctx):
    user_id = account.known_user(ctx)
    wisp = account.require_wisp(ctx.db(), user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    count = chain.session_count(ctx.db(), wisp["wisp_id"])
    return {"success": True, "wisp_id": wisp["wisp_id"], "has_session": count > 0, "session_blocks": count}


def _summary(wisp, session_id, numbers, contents):
    points = [c.get("user_message", "")[:_KEY_POINT_LENGTH] for c in contents if c.get("user_message")]
    plural = "" if len(numbers) == 1 else "s"
    return {"summary_type": "session_summary", "session_id": session_id, "summarized_blocks": numbers,
            "block_count": len(numbers),
            "summary_text": "A session of %d block%s with %s." % (len(numbers), plural, wisp["name"]),
            "key_points": points[:_KEY_POINTS]}


@operation("anchor-session")
def anchor_session(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    return anchor(acct, ctx.db(), wisp)


def anchor(acct, conn, wisp):
    """The session's blocks become permanent blocks, sealed, followed by a summary block."""
    wisp_id = wisp["wisp_id"]
    acct.unlock()  # derived before taking the write lock
    with account.sealing_write(acct, conn):
        session = chain.current_session(conn, wisp_id)
        rows = chain.session_rows(conn, wisp_id)
        if not rows:
            return {"success": False, "wisp_id": wisp_id, "error": "No session blocks to anchor"}
        numbers, contents = [], []
        for row in rows:
            content = json.loads(row["content"])
            content.update(session_id=session["session_id"], session_block_number=row["block_number"])
            numbers.append(chain.append_block(conn, wisp_id, row["block_type"], content, acct.user_id, key=acct,
                                              timestamp=row["timestamp"]))
            contents.append(content)
        summary = chain.append_block(conn, wisp_id, "SUMMARY", _summary(wisp, session["session_id"], numbers, contents),
                                     acct.user_id, key=acct)
        chain.end_session(conn, wisp_id)
        total = sum(chain.block_counts(conn, wisp_id).values())
    return {"success": True, "wisp_id": wisp_id, "anchored_count": len(numbers), "block_numbers": numbers,
            "summary_block": summary, "memory_blocks_count": total}


@operation("discard-session")
def discard_session(ctx):
    _, wisp = _signed_in_wisp(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        count = chain.end_session(conn, wisp["wisp_id"])
    return {"success": True, "wisp_id": wisp["wisp_id"], "discarded_count": count, "current_model": wisp["ai_model"]}


@operation("delete-session-block")
def delete_session_block(ctx):
    _, wisp = _signed_in_wisp(ctx)
    number = options.integer(ctx.arg(2, "block_number"), "block number")
    timestamp = ctx.optional_arg(3)
    timestamp = None if timestamp is None else options.integer(timestamp, "timestamp")
    options.no_more(ctx.args, 4)
    if number >= 0:
        raise BackendError("Only session blocks can be deleted")
    conn = ctx.db()
    with storage.writing(conn):
        stored = storage.blocks.session_block_timestamp(conn, wisp["wisp_id"], number)
        # A timestamp that differs means the page holds another block under that number.
        if stored is None or (timestamp is not None and stored != timestamp):
            raise BackendError("Session block not found")
        chain.delete_session_block(conn, wisp["wisp_id"], number)
        remaining = chain.session_count(conn, wisp["wisp_id"])
    return {"success": True, "wisp_id": wisp["wisp_id"], "block_number": number, "remaining_session_blocks": remaining}


@operation("discard-last-block")
def discard_last_block(ctx):
    """Drops the newest block of the session (the one a failed turn left)."""
    _, wisp = _signed_in_wisp(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        newest = chain.newest_session_row(conn, wisp["wisp_id"])
        if newest is None:
            return {"success": False, "wisp_id": wisp["wisp_id"], "error": "No session block to discard"}
        number = newest["block_number"]
        chain.delete_session_block(conn, wisp["wisp_id"], number)
    return {"success": True, "wisp_id": wisp["wisp_id"], "block_number": number}


# The block lists are previews, fetched again and again while a conversation runs: one long text
# (a runaway model reply, a pasted file) must not make every answer megabytes long.
PREVIEW_CHARS = 20_000


def _preview(value):
    if isinstance(value, str) and len(value) > PREVIEW_CHARS:
        return value[:PREVIEW_CHARS] + "\n\n*[Preview cut: %d characters in all.]*" % len(value)
    if isinstance(value, dict):
        return {k: _preview(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_preview(v) for v in value]
    return value


@operation("get-wisp-blocks")
def get_wisp_blocks(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    limit = options.integer(ctx.arg(2, "limit"), "limit", minimum=1, maximum=_I32_MAX)
    offset = options.integer(ctx.arg(3, "offset"), "offset", minimum=0, maximum=_I32_MAX)
    conn = ctx.db()
    wisp_id = wisp["wisp_id"]
    permanent = storage.blocks.newest_blocks(conn, wisp_id, limit, offset)
    total = storage.blocks.count_blocks(conn, wisp_id)
    # Both lists are paged alike, newest first: a long session costs a caller only what it asked for.
    session = chain.session_page(conn, wisp_id, limit, offset)
    return {"success": True, "wisp_id": wisp_id,
            "session_blocks": [_preview(chain.session_block(row, acct.user_id)) for row in session],
            "permanent_blocks": [_preview(chain.permanent_block(row, acct)) for row in permanent],
            "total_permanent_blocks": total, "total_session_blocks": chain.session_count(conn, wisp_id),
            "limit": limit, "offset": offset}


def _context_text(block_type, content):
    if block_type == "SUMMARY":
        return content.get("summary_text") or ""
    return content.get("wisp_response") or content.get("response") or ""


@operation("recall-last-context")
def recall_last_context(ctx):
    """The newest thing the wisp said or summarised: the session's newest block, else the newest
    message or summary of the chain."""
    acct, wisp = _signed_in_wisp(ctx)
    conn = ctx.db()
    newest = chain.newest_session_row(conn, wisp["wisp_id"])
    if newest is not None:
        block = chain.session_block(newest, acct.user_id)
    else:
        row = storage.blocks.newest_context_block(conn, wisp["wisp_id"])
        if row is None:
            return {"success": False, "wisp_id": wisp["wisp_id"], "error": "No previous context to recall"}
        block = chain.permanent_block(row, acct)
    return {"success": True, "wisp_id": wisp["wisp_id"], "block_number": block["block_number"],
            "block_type": block["block_type"], "timestamp": block["timestamp"],
            "content": _context_text(block["block_type"], block["content"])}


# ---- preferences ----

def _preferences(conn, user_id):
    row = storage.accounts.block_preferences(conn, user_id)
    return {name: (kind(row[name]) if row is not None else default) for name, _, kind, default in PREFERENCES}


@operation("get-block-preferences")
def get_block_preferences(ctx):
    user_id = account.known_user(ctx)
    options.no_more(ctx.args, 1)
    return _preferences(ctx.db(), user_id)


@operation("update-block-preferences")
def update_block_preferences(ctx):
    user_id = account.known_user(ctx)
    found = options.parse(ctx.args, 1, {flag: options.VALUE for _, flag, _, _ in PREFERENCES})
    changes = {}
    for name, flag, kind, _ in PREFERENCES:
        if flag in found:
            changes[name] = (options.boolean(found[flag], flag) if kind is bool
                             else options.integer(found[flag], flag.replace("-", " "), minimum=1, maximum=_I32_MAX))
    conn = ctx.db()
    with storage.writing(conn):
        values = _preferences(conn, user_id)
        values.update(changes)
        storage.accounts.put_block_preferences(conn, user_id,
                                               {name: int(values[name]) for name, _, _, _ in PREFERENCES})
    return values
