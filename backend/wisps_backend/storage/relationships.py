"""Relationships: each wisp's relationship with each entity and its timeline, the wisp's trust
personality, clearance requests and their audit, and what the wisp knows about its owner."""


def get(conn, wisp_id, entity_id):
    """The relationship's row, or None."""
    return conn.execute("SELECT * FROM relationships WHERE wisp_id = ? AND entity_id = ?",
                        (wisp_id, entity_id)).fetchone()


def of_wisp(conn, wisp_id):
    """The wisp's relationships in the order they began."""
    return conn.execute("SELECT * FROM relationships WHERE wisp_id = ? ORDER BY rowid", (wisp_id,)).fetchall()


def put(conn, wisp_id, entity_id, entity_name, entity_type, state):
    """Stores the relationship, its state given as JSON text."""
    conn.execute("INSERT OR REPLACE INTO relationships (wisp_id, entity_id, entity_name, entity_type, state) "
                 "VALUES (?, ?, ?, ?, ?)", (wisp_id, entity_id, entity_name, entity_type, state))


def add_timeline_point(conn, wisp_id, entity_id, block_number, timestamp, trust, compatibility, friendship,
                       affection):
    conn.execute("INSERT INTO relationship_timeline (wisp_id, entity_id, block_number, timestamp, trust, "
                 "compatibility, friendship, affection) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 (wisp_id, entity_id, block_number, timestamp, trust, compatibility, friendship, affection))


def timeline(conn, wisp_id, entity_id):
    """The relationship's points, oldest first."""
    return conn.execute("SELECT * FROM relationship_timeline WHERE wisp_id = ? AND entity_id = ? ORDER BY rowid",
                        (wisp_id, entity_id)).fetchall()


def trust_profile(conn, wisp_id):
    """The wisp's trust personality, or None for the default."""
    row = conn.execute("SELECT trust_profile FROM trust_personalities WHERE wisp_id = ?", (wisp_id,)).fetchone()
    return None if row is None else row["trust_profile"]


def set_trust_profile(conn, wisp_id, profile):
    conn.execute("INSERT OR REPLACE INTO trust_personalities (wisp_id, trust_profile) VALUES (?, ?)",
                 (wisp_id, profile))


# ---- clearance ----

def add_clearance_request(conn, request_id, wisp_id, requester_id, requester_name, level, categories, reason,
                          created_at, expires_at):
    """A pending request; `categories` as JSON text."""
    conn.execute("INSERT INTO clearance_requests (request_id, wisp_id, requester_id, requester_name, "
                 "requested_level, requested_categories, reason, status, created_at, expires_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)",
                 (request_id, wisp_id, requester_id, requester_name, level, categories, reason, created_at, expires_at))


def clearance_request(conn, request_id, wisp_id=None):
    """The request's row (only the wisp's when `wisp_id` is given), or None."""
    if wisp_id is None:
        return conn.execute("SELECT * FROM clearance_requests WHERE request_id = ?", (request_id,)).fetchone()
    return conn.execute("SELECT * FROM clearance_requests WHERE request_id = ? AND wisp_id = ?",
                        (request_id, wisp_id)).fetchone()


def pending_clearance_requests(conn, wisp_id, now):
    """The wisp's requests still pending and not expired at `now`, oldest first."""
    return conn.execute("SELECT * FROM clearance_requests WHERE wisp_id = ? AND status = 'pending' "
                        "AND expires_at > ? ORDER BY created_at, rowid", (wisp_id, now)).fetchall()


def approve_clearance_request(conn, request_id, resolved_at, resolved_by):
    conn.execute("UPDATE clearance_requests SET status = 'approved', resolved_at = ?, resolved_by = ? "
                 "WHERE request_id = ?", (resolved_at, resolved_by, request_id))


def deny_clearance_request(conn, request_id, resolved_at, resolved_by, reason):
    conn.execute("UPDATE clearance_requests SET status = 'denied', resolved_at = ?, resolved_by = ?, "
                 "denial_reason = ? WHERE request_id = ?", (resolved_at, resolved_by, reason, request_id))


def add_audit_entry(conn, wisp_id, timestamp, entity_id, action, details):
    """One entry of the clearance audit; `details` as JSON text."""
    conn.execute("INSERT INTO clearance_audit (wisp_id, timestamp, entity_id, action, details) VALUES (?, ?, ?, ?, ?)",
                 (wisp_id, timestamp, entity_id, action, details))


def audit_entries(conn, wisp_id, limit, entity_id=None):
    """The newest `limit` entries of the wisp's audit (only the entity's when given), newest first."""
    if entity_id is None:
        return conn.execute("SELECT * FROM clearance_audit WHERE wisp_id = ? ORDER BY rowid DESC LIMIT ?",
                            (wisp_id, limit)).fetchall()
    return conn.execute("SELECT * FROM clearance_audit WHERE wisp_id = ? AND entity_id = ? ORDER BY rowid DESC "
                        "LIMIT ?", (wisp_id, entity_id, limit)).fetchall()


# ---- what the wisp knows about its owner ----

def owner_information(conn, wisp_id):
    """The sealed document, or None."""
    row = conn.execute("SELECT sealed FROM owner_information WHERE wisp_id = ?", (wisp_id,)).fetchone()
    return row["sealed"] if row else None


def put_owner_information(conn, wisp_id, sealed):
    conn.execute("INSERT OR REPLACE INTO owner_information (wisp_id, sealed) VALUES (?, ?)", (wisp_id, sealed))
