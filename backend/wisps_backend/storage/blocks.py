"""A wisp's permanent chain and its running session. chain.py numbers, hashes and seals the
blocks; these are the statements that keep them."""


def last_block(conn, wisp_id):
    """The (block_number, block_hash) row of the newest block, or None for an empty chain."""
    return conn.execute("SELECT block_number, block_hash FROM blocks WHERE wisp_id = ? "
                        "ORDER BY block_number DESC LIMIT 1", (wisp_id,)).fetchone()


def insert_block(conn, wisp_id, number, block_type, timestamp, creator, encrypted, content, previous_hash,
                 block_hash):
    conn.execute("INSERT INTO blocks (wisp_id, block_number, block_type, timestamp, creator, encrypted, content, "
                 "previous_hash, block_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 (wisp_id, number, block_type, timestamp, creator, encrypted, content, previous_hash, block_hash))


def block(conn, wisp_id, number):
    """Block `number`, or None."""
    return conn.execute("SELECT * FROM blocks WHERE wisp_id = ? AND block_number = ?", (wisp_id, number)).fetchone()


def count_by_type(conn, wisp_id):
    """{block type: count} over the chain, by type."""
    rows = conn.execute("SELECT block_type, COUNT(*) AS n FROM blocks WHERE wisp_id = ? GROUP BY block_type "
                        "ORDER BY block_type", (wisp_id,))
    return {row["block_type"]: row["n"] for row in rows}


def all_blocks(conn, wisp_id):
    """The whole chain, genesis first."""
    return conn.execute("SELECT * FROM blocks WHERE wisp_id = ? ORDER BY block_number", (wisp_id,)).fetchall()


def newest_blocks(conn, wisp_id, limit, offset=0):
    """One page of the chain, newest first."""
    return conn.execute("SELECT * FROM blocks WHERE wisp_id = ? ORDER BY block_number DESC LIMIT ? OFFSET ?",
                        (wisp_id, limit, offset)).fetchall()


def count_blocks(conn, wisp_id):
    return conn.execute("SELECT COUNT(*) FROM blocks WHERE wisp_id = ?", (wisp_id,)).fetchone()[0]


def messages(conn, wisp_id):
    """The chain's MESSAGE blocks, as they are read (callers may stop early)."""
    return conn.execute("SELECT * FROM blocks WHERE wisp_id = ? AND block_type = 'MESSAGE'", (wisp_id,))


def newest_context_block(conn, wisp_id):
    """The newest MESSAGE or SUMMARY block, or None."""
    return conn.execute("SELECT * FROM blocks WHERE wisp_id = ? AND block_type IN ('MESSAGE', 'SUMMARY') "
                        "ORDER BY block_number DESC LIMIT 1", (wisp_id,)).fetchone()


def block_hash(conn, wisp_id, number):
    """The hash of block `number`, or None when there is no such block."""
    row = conn.execute("SELECT block_hash FROM blocks WHERE wisp_id = ? AND block_number = ?",
                       (wisp_id, number)).fetchone()
    return None if row is None else row["block_hash"]


def end_hashes(conn, wisp_id):
    """{block number: hash} of the genesis block and the newest block."""
    rows = conn.execute("SELECT block_number, block_hash FROM blocks WHERE wisp_id = ? AND block_number IN "
                        "(0, (SELECT MAX(block_number) FROM blocks WHERE wisp_id = ?))", (wisp_id, wisp_id)).fetchall()
    return {row["block_number"]: row["block_hash"] for row in rows}


def delete_after_genesis(conn, wisp_id):
    """Every block but the genesis block."""
    conn.execute("DELETE FROM blocks WHERE wisp_id = ? AND block_number > 0", (wisp_id,))


# ---- the session ----

def session(conn, wisp_id):
    """The wisp's session row, or None when it has none."""
    return conn.execute("SELECT * FROM sessions WHERE wisp_id = ?", (wisp_id,)).fetchone()


def open_session(conn, wisp_id, session_id, started_at):
    """A new session, its first block to be numbered -1."""
    conn.execute("INSERT INTO sessions (wisp_id, session_id, started_at, next_number) VALUES (?, ?, ?, -1)",
                 (wisp_id, session_id, started_at))


def set_next_session_number(conn, wisp_id, number):
    conn.execute("UPDATE sessions SET next_number = ? WHERE wisp_id = ?", (number, wisp_id))


def delete_session(conn, wisp_id):
    """Drops the session and, through the foreign keys, its blocks."""
    conn.execute("DELETE FROM sessions WHERE wisp_id = ?", (wisp_id,))


def insert_session_block(conn, wisp_id, number, block_type, timestamp, content):
    """Content as JSON text."""
    conn.execute("INSERT INTO session_blocks (wisp_id, block_number, block_type, timestamp, content) "
                 "VALUES (?, ?, ?, ?, ?)", (wisp_id, number, block_type, timestamp, content))


def session_blocks(conn, wisp_id):
    """The session's blocks, oldest first (numbers count down from -1)."""
    return conn.execute("SELECT * FROM session_blocks WHERE wisp_id = ? ORDER BY block_number DESC",
                        (wisp_id,)).fetchall()


def session_page(conn, wisp_id, limit, offset=0, block_type=None):
    """The newest `limit` session blocks (of one type, when given) after skipping the `offset`
    newest, oldest first."""
    kind = "" if block_type is None else " AND block_type = ?"
    return conn.execute("SELECT * FROM (SELECT * FROM session_blocks WHERE wisp_id = ?%s ORDER BY block_number "
                        "LIMIT ? OFFSET ?) ORDER BY block_number DESC" % kind,
                        (wisp_id,) + (() if block_type is None else (block_type,)) + (limit, offset)).fetchall()


def count_session_blocks(conn, wisp_id):
    return conn.execute("SELECT COUNT(*) FROM session_blocks WHERE wisp_id = ?", (wisp_id,)).fetchone()[0]


def has_session_blocks(conn, wisp_id):
    return conn.execute("SELECT 1 FROM session_blocks WHERE wisp_id = ? LIMIT 1", (wisp_id,)).fetchone() is not None


def delete_session_block(conn, wisp_id, number):
    conn.execute("DELETE FROM session_blocks WHERE wisp_id = ? AND block_number = ?", (wisp_id, number))


def session_block_timestamp(conn, wisp_id, number):
    """The timestamp of session block `number`, or None when there is no such block."""
    row = conn.execute("SELECT timestamp FROM session_blocks WHERE wisp_id = ? AND block_number = ?",
                       (wisp_id, number)).fetchone()
    return None if row is None else row["timestamp"]


def set_session_block_content(conn, wisp_id, number, content):
    """Replaces the content (JSON text) of session block `number`."""
    conn.execute("UPDATE session_blocks SET content = ? WHERE wisp_id = ? AND block_number = ?",
                 (content, wisp_id, number))
