"""Conversations among wisps: group conversations on this machine, and the social side (each
wisp's connections, the P2P sessions it created, the P2P conversations and the hub blocks each
one already holds)."""


# ---- group conversations ----

def group(conn, conversation_id, user_id):
    """The user's group conversation, or None."""
    return conn.execute("SELECT * FROM group_conversations WHERE conversation_id = ? AND user_id = ?",
                        (conversation_id, user_id)).fetchone()


def insert_group(conn, conversation_id, user_id, wisp_ids, mode, started_at, next_speaker, transcript):
    """A new group conversation at turn 0; `wisp_ids` and `transcript` as JSON text."""
    conn.execute("INSERT INTO group_conversations (conversation_id, user_id, wisp_ids, mode, started_at, "
                 "turn_number, next_speaker, transcript) VALUES (?, ?, ?, ?, ?, 0, ?, ?)",
                 (conversation_id, user_id, wisp_ids, mode, started_at, next_speaker, transcript))


def advance_group(conn, conversation_id, turn_number, next_speaker, transcript):
    """Records the turn reached, who speaks next and the transcript (JSON text)."""
    conn.execute("UPDATE group_conversations SET turn_number = ?, next_speaker = ?, transcript = ? "
                 "WHERE conversation_id = ?", (turn_number, next_speaker, transcript, conversation_id))


def lock_group_turn(conn, conversation_id, turn_number):
    conn.execute("UPDATE group_conversations SET locked_turn = ? WHERE conversation_id = ?",
                 (turn_number, conversation_id))


def end_group(conn, conversation_id):
    conn.execute("UPDATE group_conversations SET ended = 1 WHERE conversation_id = ?", (conversation_id,))


# ---- connections ----

def put_connection(conn, wisp_id, commitment, name, public_key, accepted_at):
    conn.execute("INSERT OR REPLACE INTO social_connections (wisp_id, commitment, name, public_key, accepted_at) "
                 "VALUES (?, ?, ?, ?, ?)", (wisp_id, commitment, name, public_key, accepted_at))


def connections(conn, wisp_id):
    """The wisp's connections, oldest first (ties by commitment)."""
    return conn.execute("SELECT * FROM social_connections WHERE wisp_id = ? ORDER BY accepted_at, commitment",
                        (wisp_id,)).fetchall()


def connections_by_acceptance(conn, wisp_id):
    """The wisp's connections, oldest first."""
    return conn.execute("SELECT * FROM social_connections WHERE wisp_id = ? ORDER BY accepted_at",
                        (wisp_id,)).fetchall()


# ---- P2P sessions and conversations ----

def put_p2p_session(conn, session_id, user_id, wisp_id, participants, topic, created_at):
    """Stores the session; `participants` as JSON text."""
    conn.execute("INSERT OR REPLACE INTO p2p_sessions (session_id, user_id, wisp_id, participants, topic, "
                 "created_at) VALUES (?, ?, ?, ?, ?, ?)",
                 (session_id, user_id, wisp_id, participants, topic, created_at))


def p2p_session(conn, session_id, user_id):
    return conn.execute("SELECT * FROM p2p_sessions WHERE session_id = ? AND user_id = ?",
                        (session_id, user_id)).fetchone()


def p2p_sessions(conn, user_id, wisp_id):
    """The sessions the user's wisp created, oldest first."""
    return conn.execute("SELECT * FROM p2p_sessions WHERE user_id = ? AND wisp_id = ? ORDER BY created_at",
                        (user_id, wisp_id)).fetchall()


def insert_p2p_conversation(conn, conversation_id, user_id, session_id, turns, created_at):
    """A new conversation; `turns` as JSON text."""
    conn.execute("INSERT INTO p2p_conversations (conversation_id, user_id, session_id, turns, created_at) "
                 "VALUES (?, ?, ?, ?, ?)", (conversation_id, user_id, session_id, turns, created_at))


def p2p_conversation(conn, conversation_id, user_id):
    return conn.execute("SELECT * FROM p2p_conversations WHERE conversation_id = ? AND user_id = ?",
                        (conversation_id, user_id)).fetchone()


def p2p_turns(conn, conversation_id):
    """The conversation's turns as JSON text (the conversation must exist)."""
    return conn.execute("SELECT turns FROM p2p_conversations WHERE conversation_id = ?",
                        (conversation_id,)).fetchone()["turns"]


def set_p2p_turns(conn, conversation_id, turns):
    conn.execute("UPDATE p2p_conversations SET turns = ? WHERE conversation_id = ?", (turns, conversation_id))


def block_seen(conn, conversation_id, block_key):
    return conn.execute("SELECT 1 FROM p2p_seen_blocks WHERE conversation_id = ? AND block_key = ?",
                        (conversation_id, block_key)).fetchone() is not None


def mark_block_seen(conn, conversation_id, block_key):
    conn.execute("INSERT INTO p2p_seen_blocks (conversation_id, block_key) VALUES (?, ?)", (conversation_id, block_key))


def p2p_conversation_in_session(conn, session_id, user_id):
    """The user's first conversation in the session, if any."""
    return conn.execute("SELECT * FROM p2p_conversations WHERE session_id = ? AND user_id = ? ORDER BY created_at LIMIT 1",
                        (session_id, user_id)).fetchone()
