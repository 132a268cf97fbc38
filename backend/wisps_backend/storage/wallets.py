"""Wallets: each wisp's wallet, the spends it proposed, its history and its whitelist, and the
owner keys of an account."""
from . import tables


def get(conn, wisp_id):
    """The wisp's wallet row, or None."""
    return conn.execute("SELECT * FROM wallets WHERE wisp_id = ?", (wisp_id,)).fetchone()


def insert(conn, wisp_id, address, wisp_pubkey, sealed_secret, balance_sats=0):
    conn.execute("INSERT INTO wallets (wisp_id, address, wisp_pubkey, sealed_secret, balance_sats) "
                 "VALUES (?, ?, ?, ?, ?)", (wisp_id, address, wisp_pubkey, sealed_secret, balance_sats))


def wisp_names_by_address(conn, user_id):
    """{wallet address: wisp name} of the user's wisps."""
    return {r["wallet_address"]: r["name"] for r in conn.execute(
        "SELECT w.name, l.address AS wallet_address FROM wisps w JOIN wallets l ON l.wisp_id = w.wisp_id "
        "WHERE w.user_id = ?", (user_id,))}


# ---- spends proposed ----

def add_pending(conn, tx_id, wisp_id, to_address, amount, memo, created_at):
    conn.execute("INSERT INTO wallet_pending (tx_id, wisp_id, to_address, amount, memo, created_at, status) "
                 "VALUES (?, ?, ?, ?, ?, ?, 'pending')", (tx_id, wisp_id, to_address, amount, memo, created_at))


def pending(conn, tx_id, wisp_id):
    return conn.execute("SELECT * FROM wallet_pending WHERE tx_id = ? AND wisp_id = ?", (tx_id, wisp_id)).fetchone()


def open_pendings(conn, wisp_id):
    """The spends still waiting (pending or being signed), oldest first."""
    return conn.execute("SELECT * FROM wallet_pending WHERE wisp_id = ? AND status IN ('pending', 'signing') "
                        "ORDER BY created_at, rowid", (wisp_id,)).fetchall()


def set_pending_status(conn, tx_id, status, txid=None):
    """Moves the spend to `status`; an approved one records its transaction id."""
    if status == "approved":
        conn.execute("UPDATE wallet_pending SET status = 'approved', txid = ? WHERE tx_id = ?", (txid, tx_id))
    else:
        conn.execute("UPDATE wallet_pending SET status = ? WHERE tx_id = ?", (status, tx_id))


def pending_with_txid(conn, wisp_id, txid):
    """Whether a proposed spend went out as transaction `txid`."""
    return conn.execute("SELECT 1 FROM wallet_pending WHERE wisp_id = ? AND txid = ?",
                        (wisp_id, txid)).fetchone() is not None


def first_signing(conn, wisp_id, to_address, amount):
    """The id of the oldest spend being signed that pays `amount` to `to_address`, or None."""
    row = conn.execute("SELECT tx_id FROM wallet_pending WHERE wisp_id = ? AND status = 'signing' AND "
                       "to_address = ? AND amount = ? ORDER BY created_at, rowid LIMIT 1",
                       (wisp_id, to_address, amount)).fetchone()
    return None if row is None else row["tx_id"]


# ---- history ----

def add_history(conn, wisp_id, txid, tx_type, amount, fee, counterparty, memo, timestamp, state="seen", raw_tx=None):
    conn.execute("INSERT INTO wallet_history (wisp_id, txid, tx_type, amount, fee, counterparty, memo, timestamp, "
                 "state, raw_tx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 (wisp_id, txid, tx_type, amount, fee, counterparty, memo, timestamp, state, raw_tx))


def history_entry(conn, wisp_id, txid):
    return conn.execute("SELECT rowid, * FROM wallet_history WHERE wisp_id = ? AND txid = ?",
                        (wisp_id, txid)).fetchone()


def settle_history(conn, wisp_id, txid, state, amount=None, fee=None):
    """Moves an entry to `state` (its signed transaction is no longer needed once the chain lists
    it); `amount` and `fee` when the chain's transaction shows them."""
    conn.execute("UPDATE wallet_history SET state = ?, raw_tx = NULL, amount = COALESCE(?, amount), "
                 "fee = COALESCE(?, fee) WHERE wisp_id = ? AND txid = ?", (state, amount, fee, wisp_id, txid))


def name_history(conn, wisp_id, txid, tx_type, counterparty, memo):
    conn.execute("UPDATE wallet_history SET tx_type = ?, counterparty = ?, memo = ? WHERE wisp_id = ? AND txid = ?",
                 (tx_type, counterparty, memo, wisp_id, txid))


def drop_pending_spend(conn, wisp_id, txid):
    """Removes a spend recorded here that the chain refused, unless the chain has listed it since."""
    conn.execute("DELETE FROM wallet_history WHERE wisp_id = ? AND txid = ? AND state = 'pending'", (wisp_id, txid))


def history_sum(conn, wisp_id):
    """What the history says the wallet holds: everything received less everything paid and its fees."""
    return conn.execute("SELECT COALESCE(SUM(amount - fee), 0) FROM wallet_history WHERE wisp_id = ?",
                        (wisp_id,)).fetchone()[0]


def history(conn, wisp_id):
    """The wallet's history rows, each with its rowid."""
    return conn.execute("SELECT rowid, * FROM wallet_history WHERE wisp_id = ?", (wisp_id,)).fetchall()


def history_txids(conn, wisp_id):
    return {r["txid"] for r in conn.execute("SELECT txid FROM wallet_history WHERE wisp_id = ?", (wisp_id,))}


def in_history(conn, wisp_id, txid):
    return conn.execute("SELECT 1 FROM wallet_history WHERE wisp_id = ? AND txid = ?",
                        (wisp_id, txid)).fetchone() is not None


def named_in_history(conn, wisp_id, txid):
    """Whether the history holds `txid` with a memo (recorded by the app, not learnt from the chain)."""
    return conn.execute("SELECT 1 FROM wallet_history WHERE wisp_id = ? AND txid = ? AND memo IS NOT NULL",
                        (wisp_id, txid)).fetchone() is not None


def delete_history_entry(conn, wisp_id, txid):
    conn.execute("DELETE FROM wallet_history WHERE wisp_id = ? AND txid = ?", (wisp_id, txid))


def has_memo(conn, wisp_id, memo):
    return conn.execute("SELECT 1 FROM wallet_history WHERE wisp_id = ? AND memo = ?",
                        (wisp_id, memo)).fetchone() is not None


def delete_with_memo(conn, wisp_id, memo):
    conn.execute("DELETE FROM wallet_history WHERE wisp_id = ? AND memo = ?", (wisp_id, memo))


# ---- whitelists ----

def whitelist(conn, wisp_id):
    """The wisp's whitelist as JSON text, or None."""
    row = conn.execute("SELECT addresses FROM whitelists WHERE wisp_id = ?", (wisp_id,)).fetchone()
    return None if row is None else row["addresses"]


def put_whitelist(conn, wisp_id, addresses):
    conn.execute("INSERT OR REPLACE INTO whitelists (wisp_id, addresses) VALUES (?, ?)", (wisp_id, addresses))


def whitelists_of_user(conn, user_id):
    """(wisp id, addresses as JSON text) of the user's wisps that have a whitelist, by wisp id."""
    return [(r["wisp_id"], r["addresses"]) for r in conn.execute(
        "SELECT l.wisp_id, l.addresses FROM whitelists l JOIN wisps w ON w.wisp_id = l.wisp_id "
        "WHERE w.user_id = ? ORDER BY l.wisp_id", (user_id,))]


# ---- owner keys ----

def owner_key(conn, user_id, nft_address):
    """The sealed owner key of the NFT address, or None."""
    row = conn.execute("SELECT sealed_key FROM owner_keys WHERE user_id = ? AND nft_address = ?",
                       (user_id, nft_address)).fetchone()
    return None if row is None else row["sealed_key"]


def owner_keys(conn, user_id):
    return conn.execute("SELECT nft_address, sealed_key FROM owner_keys WHERE user_id = ?", (user_id,)).fetchall()


def owner_key_addresses(conn, user_id):
    return [r["nft_address"] for r in conn.execute(
        "SELECT nft_address FROM owner_keys WHERE user_id = ? ORDER BY nft_address", (user_id,))]


def put_owner_key(conn, user_id, nft_address, sealed_key, on_conflict="REPLACE"):
    tables.insert_values(conn, "owner_keys", {"user_id": user_id, "nft_address": nft_address,
                                              "sealed_key": sealed_key}, on_conflict)


def delete_owner_key(conn, user_id, nft_address):
    """Whether there was a key to delete."""
    return conn.execute("DELETE FROM owner_keys WHERE user_id = ? AND nft_address = ?",
                        (user_id, nft_address)).rowcount > 0
