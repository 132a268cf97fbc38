"""Accounts and what belongs to an account as a whole: users, the signed-in slot, settings
documents, anchoring preferences and API keys."""
from . import tables


def user(conn, user_id):
    """The account's row, or None."""
    return conn.execute("SELECT * FROM users WHERE user_id = ?", (user_id,)).fetchone()


def user_ids(conn):
    return [row["user_id"] for row in conn.execute("SELECT user_id FROM users ORDER BY user_id")]


def count_users(conn):
    return conn.execute("SELECT COUNT(*) FROM users").fetchone()[0]


def insert_user(conn, user_id, password_hash, key_salt, created_at):
    conn.execute("INSERT INTO users (user_id, password_hash, key_salt, created_at) VALUES (?, ?, ?, ?)",
                 (user_id, password_hash, key_salt, created_at))


def set_password(conn, user_id, password_hash, key_salt):
    conn.execute("UPDATE users SET password_hash = ?, key_salt = ? WHERE user_id = ?",
                 (password_hash, key_salt, user_id))


def delete_user(conn, user_id):
    """Deletes the account and, through the foreign keys, everything it owns."""
    conn.execute("DELETE FROM users WHERE user_id = ?", (user_id,))


def set_signed_in(conn, user_id):
    conn.execute("INSERT OR REPLACE INTO signed_in (slot, user_id) VALUES (1, ?)", (user_id,))


def signed_in_user(conn):
    """The account the app signed in last, or None."""
    row = conn.execute("SELECT user_id FROM signed_in WHERE slot = 1").fetchone()
    return None if row is None else row["user_id"]


# ---- failed sign-ins ----

def sign_in_failures(conn, user_id):
    """The (failures, last_at) row of the account's failed password checks, or None."""
    return conn.execute("SELECT failures, last_at FROM sign_in_failures WHERE user_id = ?", (user_id,)).fetchone()


def count_sign_in_failure(conn, user_id, at):
    conn.execute("INSERT INTO sign_in_failures (user_id, failures, last_at) VALUES (?, 1, ?) "
                 "ON CONFLICT (user_id) DO UPDATE SET failures = failures + 1, last_at = excluded.last_at",
                 (user_id, at))


def has_sign_in_failures(conn, user_id):
    return conn.execute("SELECT 1 FROM sign_in_failures WHERE user_id = ?", (user_id,)).fetchone() is not None


def clear_sign_in_failures(conn, user_id):
    conn.execute("DELETE FROM sign_in_failures WHERE user_id = ?", (user_id,))


# ---- sealed items ----

# Every sealed item of an account: how to find them (key columns, then the sealed text) and how
# to store one sealed again.
_SEALED = (
    ("SELECT b.wisp_id, b.block_number, b.content FROM blocks b JOIN wisps w USING (wisp_id) "
     "WHERE w.user_id = ? AND b.encrypted = 1",
     "UPDATE blocks SET content = ? WHERE wisp_id = ? AND block_number = ?"),
    ("SELECT pending_id, genesis FROM pending_registrations WHERE user_id = ? AND genesis_encrypted = 1",
     "UPDATE pending_registrations SET genesis = ? WHERE pending_id = ?"),
    ("SELECT user_id, provider, sealed_key FROM api_keys WHERE user_id = ?",
     "UPDATE api_keys SET sealed_key = ? WHERE user_id = ? AND provider = ?"),
    # relationships: what each wisp knows about its owner
    ("SELECT o.wisp_id, o.sealed FROM owner_information o JOIN wisps w USING (wisp_id) WHERE w.user_id = ?",
     "UPDATE owner_information SET sealed = ? WHERE wisp_id = ?"),
    ("SELECT l.wisp_id, l.sealed_secret FROM wallets l JOIN wisps w USING (wisp_id) WHERE w.user_id = ?",
     "UPDATE wallets SET sealed_secret = ? WHERE wisp_id = ?"),
    ("SELECT user_id, nft_address, sealed_key FROM owner_keys WHERE user_id = ?",
     "UPDATE owner_keys SET sealed_key = ? WHERE user_id = ? AND nft_address = ?"),
)


def sealed_items(conn, user_id):
    """Every sealed item of the account as (kind, key, sealed text), one kind read whole before
    it is handed out, so that the items can be stored again while this runs."""
    for kind, (select, _) in enumerate(_SEALED):
        for row in conn.execute(select, (user_id,)).fetchall():
            yield kind, tuple(row)[:-1], row[-1]


def store_sealed_item(conn, kind, key, sealed):
    conn.execute(_SEALED[kind][1], (sealed,) + tuple(key))


# ---- copying a whole account ----

# The tables that hold an account, parents first, with the condition naming the account's rows.
_ACCOUNT_TABLES = (
    ("users", "user_id = ?"),
    ("block_preferences", "user_id = ?"),
    ("pending_registrations", "user_id = ?"),
    ("wisps", "user_id = ?"),
    ("blocks", "wisp_id IN (SELECT wisp_id FROM wisps WHERE user_id = ?)"),
    ("sessions", "wisp_id IN (SELECT wisp_id FROM wisps WHERE user_id = ?)"),
    ("session_blocks", "wisp_id IN (SELECT wisp_id FROM wisps WHERE user_id = ?)"),
    ("api_keys", "user_id = ?"),
)


def account_rows(conn, user_id):
    """{table: (column names, rows)} of the account in `conn`, parents first; a table the
    database does not have (made before it existed) gives no rows."""
    present = tables.names(conn)
    found = {}
    for table, where in _ACCOUNT_TABLES:
        if table not in present:
            found[table] = ([], [])
            continue
        cursor = tables.select_where(conn, table, where, (user_id,))
        found[table] = ([d[0] for d in cursor.description], cursor.fetchall())
    return found


def insert_account_rows(conn, found):
    """Inserts what account_rows read elsewhere: only the columns this database's tables have."""
    for table, _ in _ACCOUNT_TABLES:
        names, rows = found[table]
        known = set(tables.columns(conn, table))
        keep = [i for i, name in enumerate(names) if name in known]
        tables.insert(conn, table, [names[i] for i in keep], ([row[i] for i in keep] for row in rows))


# ---- settings documents and preferences ----

def document(conn, user_id, name):
    """The text of the user's settings document `name`, or None."""
    row = conn.execute("SELECT value FROM user_documents WHERE user_id = ? AND name = ?", (user_id, name)).fetchone()
    return None if row is None else row["value"]


def documents(conn, user_id):
    return conn.execute("SELECT name, value FROM user_documents WHERE user_id = ?", (user_id,)).fetchall()


def put_document(conn, user_id, name, value, on_conflict="REPLACE"):
    tables.insert_values(conn, "user_documents", {"user_id": user_id, "name": name, "value": value}, on_conflict)


def block_preferences(conn, user_id):
    """The user's anchoring preferences row, or None for the defaults."""
    return conn.execute("SELECT * FROM block_preferences WHERE user_id = ?", (user_id,)).fetchone()


def put_block_preferences(conn, user_id, values, on_conflict="REPLACE"):
    """Stores the preferences, given as {column: value} for every column."""
    tables.insert_values(conn, "block_preferences", dict(user_id=user_id, **values), on_conflict)


# ---- API keys ----

def api_key(conn, user_id, provider):
    """The sealed key of `provider`, or None."""
    row = conn.execute("SELECT sealed_key FROM api_keys WHERE user_id = ? AND provider = ?",
                       (user_id, provider)).fetchone()
    return None if row is None else row["sealed_key"]


def api_keys(conn, user_id):
    return conn.execute("SELECT provider, sealed_key FROM api_keys WHERE user_id = ?", (user_id,)).fetchall()


def api_key_providers(conn, user_id):
    return [row["provider"] for row in
            conn.execute("SELECT provider FROM api_keys WHERE user_id = ? ORDER BY provider", (user_id,))]


def save_api_key(conn, user_id, provider, sealed_key, updated_at):
    conn.execute("INSERT INTO api_keys (user_id, provider, sealed_key, updated_at) VALUES (?, ?, ?, ?) "
                 "ON CONFLICT (user_id, provider) DO UPDATE SET sealed_key = excluded.sealed_key, "
                 "updated_at = excluded.updated_at", (user_id, provider, sealed_key, updated_at))


def put_api_key(conn, user_id, provider, sealed_key, updated_at, on_conflict="REPLACE"):
    tables.insert_values(conn, "api_keys", {"user_id": user_id, "provider": provider, "sealed_key": sealed_key,
                                            "updated_at": updated_at}, on_conflict)


def delete_api_key(conn, user_id, provider):
    """Whether there was a key to delete."""
    return conn.execute("DELETE FROM api_keys WHERE user_id = ? AND provider = ?", (user_id, provider)).rowcount > 0
