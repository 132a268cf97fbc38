"""A wisp's permanent chain and its running session, as the operations read them beside
chain.py (which appends blocks and keeps the session)."""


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

def session_block_timestamp(conn, wisp_id, number):
    """The timestamp of session block `number`, or None when there is no such block."""
    row = conn.execute("SELECT timestamp FROM session_blocks WHERE wisp_id = ? AND block_number = ?",
                       (wisp_id, number)).fetchone()
    return None if row is None else row["timestamp"]


def set_session_block_content(conn, wisp_id, number, content):
    """Replaces the content (JSON text) of session block `number`."""
    conn.execute("UPDATE session_blocks SET content = ? WHERE wisp_id = ? AND block_number = ?",
                 (content, wisp_id, number))
