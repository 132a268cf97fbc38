"""A wisp's memory: the permanent chain of blocks and the running session.

Permanent blocks are numbered 0 (genesis), 1, 2, ... and linked by hash: each block's hash covers
its header, the previous block's hash and a digest of its plaintext content, so sealing the
content again under a new password leaves the chain unchanged. Session blocks are short-term,
numbered -1, -2, ... in order of writing, and become permanent when the session is anchored.

The writers here expect to run inside a write transaction (storage.writing), except
append_session_message, which takes its own when the caller has none.
"""
import contextlib
import hashlib
import json
import secrets

from . import storage
from .account import now_seconds
from .sealing import SealError

GENESIS_PREVIOUS_HASH = "0" * 64


def canonical(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def _block_hash(wisp_id, number, block_type, timestamp, creator, previous_hash, content):
    digest = hashlib.sha256(canonical(content).encode("utf-8")).hexdigest()
    header = canonical([wisp_id, number, block_type, timestamp, creator, previous_hash, digest])
    return hashlib.sha256(header.encode("utf-8")).hexdigest()


def append_block(conn, wisp_id, block_type, content, creator, key=None, timestamp=None):
    """Adds a permanent block (sealed with `key` when given); returns its number."""
    last = storage.blocks.last_block(conn, wisp_id)
    number = 0 if last is None else last["block_number"] + 1
    previous = GENESIS_PREVIOUS_HASH if last is None else last["block_hash"]
    timestamp = now_seconds() if timestamp is None else timestamp
    stored = key.seal_json(content) if key is not None else json.dumps(content, ensure_ascii=False)
    block_hash = _block_hash(wisp_id, number, block_type, timestamp, creator, previous, content)
    storage.blocks.insert_block(conn, wisp_id, number, block_type, timestamp, creator, int(key is not None), stored,
                                previous, block_hash)
    return number


def block_content(row, key):
    """A block's content, opened when sealed. Without the key (or with a wrong one) the sealed
    object, or an error member, stands in its place."""
    if not row["encrypted"]:
        return json.loads(row["content"])
    if key is None:
        return json.loads(row["content"])
    try:
        return key.open_json(row["content"])
    except (SealError, ValueError):
        return {"error": "Failed to decrypt block content"}


def permanent_block(row, key):
    return {"block_number": row["block_number"], "block_type": row["block_type"], "timestamp": row["timestamp"],
            "creator": row["creator"], "encrypted": bool(row["encrypted"]), "block_hash": row["block_hash"],
            "previous_hash": row["previous_hash"], "content": block_content(row, key)}


def session_block(row, creator):
    content = json.loads(row["content"])
    return {"block_number": row["block_number"], "block_type": row["block_type"], "timestamp": row["timestamp"],
            "creator": creator, "encrypted": False,
            "block_hash": hashlib.sha256(row["content"].encode("utf-8")).hexdigest(), "previous_hash": None,
            "content": content}


def genesis_content(conn, wisp_id, key):
    row = storage.blocks.block(conn, wisp_id, 0)
    return {} if row is None else block_content(row, key)


def system_prompt(conn, wisp, key):
    """Who the wisp is, for a model: its name and the genesis prompt it was created with."""
    genesis = genesis_content(conn, wisp["wisp_id"], key)
    prompt = genesis.get("genesis_prompt") if isinstance(genesis, dict) else None
    return "You are %s.\n\n%s" % (wisp["name"], prompt if isinstance(prompt, str) else "")


def block_counts(conn, wisp_id):
    """{block type: count} over the permanent chain."""
    return storage.blocks.count_by_type(conn, wisp_id)


# ---- the session ----

def session_rows(conn, wisp_id):
    """The session's blocks, oldest first."""
    return storage.blocks.session_blocks(conn, wisp_id)


def session_page(conn, wisp_id, limit, offset=0, block_type=None):
    """The newest `limit` blocks of the session (of one type, when given) after skipping the
    `offset` newest, oldest first. Numbers count down from -1, so the newest has the lowest."""
    return storage.blocks.session_page(conn, wisp_id, limit, offset, block_type)


def newest_session_row(conn, wisp_id):
    rows = session_page(conn, wisp_id, 1)
    return rows[0] if rows else None


def session_count(conn, wisp_id):
    return storage.blocks.count_session_blocks(conn, wisp_id)


def has_session(conn, wisp_id):
    return storage.blocks.has_session_blocks(conn, wisp_id)


def current_session(conn, wisp_id):
    return storage.blocks.session(conn, wisp_id)


def end_session(conn, wisp_id):
    """Drops the session and its blocks; returns how many blocks it held."""
    count = storage.blocks.count_session_blocks(conn, wisp_id)
    storage.blocks.delete_session(conn, wisp_id)
    return count


def delete_session_block(conn, wisp_id, number):
    storage.blocks.delete_session_block(conn, wisp_id, number)


def append_session_block(conn, wisp_id, block_type, content, timestamp=None):
    """Adds a block to the wisp's session, opening one when there is none; returns its number."""
    session = current_session(conn, wisp_id)
    if session is None:
        storage.blocks.open_session(conn, wisp_id, "session_" + secrets.token_hex(8), now_seconds())
        session = current_session(conn, wisp_id)
    number = session["next_number"]
    storage.blocks.set_next_session_number(conn, wisp_id, number - 1)
    storage.blocks.insert_session_block(conn, wisp_id, number, block_type,
                                        now_seconds() if timestamp is None else timestamp,
                                        json.dumps(content, ensure_ascii=False))
    return number


def append_session_message(conn, wisp_id, user_message, wisp_response, message_type="human_to_wisp",
                           extra=None, timestamp=None):
    """Records one exchange in the wisp's session as a MESSAGE block, in the caller's write
    transaction when it has one, else in one of its own. For the chat operations (and tests) that
    fill sessions."""
    content = {"message_type": message_type, "user_message": user_message, "wisp_response": wisp_response}
    content.update(extra or {})
    with contextlib.nullcontext() if conn.in_transaction else storage.writing(conn):
        return append_session_block(conn, wisp_id, "MESSAGE", content, timestamp)
