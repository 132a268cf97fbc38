"""Wisps: their rows, the mints prepared and not yet finalised, the NFT transfers prepared for an
external wallet, and each wisp's model policy."""
from . import tables


def get(conn, wisp_id):
    """The wisp's row, whoever owns it, or None."""
    return conn.execute("SELECT * FROM wisps WHERE wisp_id = ?", (wisp_id,)).fetchone()


def owned(conn, wisp_id, user_id):
    """The wisp's row when the user owns it, else None."""
    return conn.execute("SELECT * FROM wisps WHERE wisp_id = ? AND user_id = ?", (wisp_id, user_id)).fetchone()


def exists(conn, wisp_id):
    return conn.execute("SELECT 1 FROM wisps WHERE wisp_id = ?", (wisp_id,)).fetchone() is not None


def id_taken(conn, wisp_id):
    """Whether a wisp or a prepared mint already uses the id."""
    row = conn.execute("SELECT 1 FROM wisps WHERE wisp_id = ? UNION ALL "
                       "SELECT 1 FROM pending_registrations WHERE wisp_id = ?", (wisp_id, wisp_id)).fetchone()
    return row is not None


def of_user(conn, user_id):
    """The user's wisps, oldest first."""
    return conn.execute("SELECT * FROM wisps WHERE user_id = ? ORDER BY created_at, rowid", (user_id,)).fetchall()


def minted_ids_of_user(conn, user_id):
    """The ids of the user's wisps that have an NFT."""
    return [row[0] for row in conn.execute("SELECT wisp_id FROM wisps WHERE user_id = ? AND commitment IS NOT NULL "
                                           "AND nft_category_id IS NOT NULL AND nft_category_id != 'pending_minting' "
                                           "ORDER BY created_at, rowid", (user_id,))]


def active_of_user(conn, user_id):
    return conn.execute("SELECT * FROM wisps WHERE user_id = ? AND status = 'active' ORDER BY created_at",
                        (user_id,)).fetchall()


def count_for_user(conn, user_id):
    return conn.execute("SELECT COUNT(*) FROM wisps WHERE user_id = ?", (user_id,)).fetchone()[0]


def ids_kept_for_user(conn, user_id):
    """The ids of the user's wisps and of its prepared mints."""
    return {row[0] for row in conn.execute("SELECT wisp_id FROM wisps WHERE user_id = ? UNION "
                                           "SELECT wisp_id FROM pending_registrations WHERE user_id = ?",
                                           (user_id, user_id))}


def names_and_births(conn):
    """{wisp id: row of wisp_id, name, birth_timestamp} of every wisp here."""
    return {r["wisp_id"]: r for r in conn.execute("SELECT wisp_id, name, birth_timestamp FROM wisps")}


def held_by_address(conn, address):
    """The minted wisps whose NFT the address holds, oldest first."""
    return conn.execute("SELECT * FROM wisps WHERE nft_category_id IS NOT NULL AND "
                        "(recipient_address = ? OR wallet_owner_q_address = ?) ORDER BY created_at",
                        (address, address)).fetchall()


def with_commitment(conn, commitment):
    """The id of the wisp whose NFT commits to `commitment`, or None."""
    row = conn.execute("SELECT wisp_id FROM wisps WHERE commitment = ?", (commitment,)).fetchone()
    return None if row is None else row["wisp_id"]


def owner_pubkeys(conn):
    return [row[0] for row in conn.execute("SELECT DISTINCT owner_pubkey FROM wisps WHERE owner_pubkey != ''")]


def insert(conn, values):
    """A new wisp's row, given as {column: value}."""
    tables.insert_values(conn, "wisps", values)


# The settings a user may change on a wisp; set_column() refuses any other column.
_SETTABLE = frozenset(("ai_model", "voice_model", "favorite_color", "tts_enabled", "evaluation_model", "has_avatar",
                       "status", "avatar_ipfs_cid"))


def set_column(conn, wisp_id, column, value):
    if column not in _SETTABLE:
        raise ValueError("not a wisp setting: %r" % (column,))
    conn.execute("UPDATE wisps SET %s = ? WHERE wisp_id = ?" % column, (value, wisp_id))


def delete(conn, wisp_id, user_id=None):
    """Deletes the wisp (only the user's when `user_id` is given) and, through the foreign keys,
    everything tied to it."""
    if user_id is None:
        conn.execute("DELETE FROM wisps WHERE wisp_id = ?", (wisp_id,))
    else:
        conn.execute("DELETE FROM wisps WHERE wisp_id = ? AND user_id = ?", (wisp_id, user_id))


# ---- mints prepared ----

def insert_pending(conn, values):
    """A prepared mint, given as {column: value}."""
    tables.insert_values(conn, "pending_registrations", values)


def pending(conn, pending_id, user_id):
    return conn.execute("SELECT * FROM pending_registrations WHERE pending_id = ? AND user_id = ?",
                        (pending_id, user_id)).fetchone()


def open_pendings(conn, user_id):
    """The user's prepared mints not yet finalised, oldest first."""
    return conn.execute("SELECT * FROM pending_registrations WHERE user_id = ? AND mint_txid IS NULL "
                        "ORDER BY created_at, rowid", (user_id,)).fetchall()


def finish_pending(conn, pending_id, mint_txid):
    conn.execute("UPDATE pending_registrations SET mint_txid = ? WHERE pending_id = ?", (mint_txid, pending_id))


def delete_pendings_of(conn, wisp_id):
    conn.execute("DELETE FROM pending_registrations WHERE wisp_id = ?", (wisp_id,))


# ---- transfers prepared ----

def insert_transfer(conn, pending_transfer_id, user_id, wisp_id, recipient_address, created_at):
    conn.execute("INSERT INTO pending_transfers (pending_transfer_id, user_id, wisp_id, recipient_address, "
                 "created_at) VALUES (?, ?, ?, ?, ?)",
                 (pending_transfer_id, user_id, wisp_id, recipient_address, created_at))


def transfer(conn, pending_transfer_id, user_id):
    return conn.execute("SELECT * FROM pending_transfers WHERE pending_transfer_id = ? AND user_id = ?",
                        (pending_transfer_id, user_id)).fetchone()


def finish_transfer(conn, pending_transfer_id, transfer_txid, ipfs_cid):
    conn.execute("UPDATE pending_transfers SET transfer_txid = ?, ipfs_cid = ? WHERE pending_transfer_id = ?",
                 (transfer_txid, ipfs_cid, pending_transfer_id))


# ---- model policy ----

def model_policy(conn, wisp_id):
    """The wisp's policy document (JSON text), or None."""
    row = conn.execute("SELECT policy FROM model_policies WHERE wisp_id = ?", (wisp_id,)).fetchone()
    return None if row is None else row["policy"]


def put_model_policy(conn, wisp_id, policy):
    conn.execute("INSERT OR REPLACE INTO model_policies (wisp_id, policy) VALUES (?, ?)", (wisp_id, policy))
