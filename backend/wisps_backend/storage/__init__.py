"""The SQLite database under the data folder.

Schema changes are appended to MIGRATIONS, never edited: each runs once, in order, and
PRAGMA user_version records how many have run.
"""
import contextlib
import os
import sqlite3
import threading

DATABASE_NAME = "wisps.sqlite3"

MIGRATIONS = [
    """CREATE TABLE meta (
         key   TEXT PRIMARY KEY,
         value TEXT NOT NULL
       )""",
    # Accounts. `key_salt` salts the key that seals the account's private data (sealing.py).
    """CREATE TABLE users (
         user_id       TEXT PRIMARY KEY,
         password_hash TEXT NOT NULL,
         key_salt      TEXT NOT NULL,
         created_at    TEXT NOT NULL
       )""",
    # A user's anchoring and backup preferences; no row means the defaults.
    """CREATE TABLE block_preferences (
         user_id                     TEXT PRIMARY KEY REFERENCES users(user_id) ON DELETE CASCADE,
         individual_auto_anchor      INTEGER NOT NULL,
         individual_anchor_threshold INTEGER NOT NULL,
         group_auto_anchor           INTEGER NOT NULL,
         group_anchor_threshold      INTEGER NOT NULL,
         auto_sync_ipfs_on_anchor    INTEGER NOT NULL,
         auto_sync_ipfs_periodic     INTEGER NOT NULL,
         auto_sync_ipfs_interval     INTEGER NOT NULL
       )""",
    # Wisps. The genesis prompt lives in the wisp's genesis block (block 0), sealed when asked.
    """CREATE TABLE wisps (
         wisp_id                TEXT PRIMARY KEY,
         user_id                TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         name                   TEXT NOT NULL,
         ai_provider            TEXT NOT NULL,
         ai_model               TEXT NOT NULL,
         favorite_color         TEXT NOT NULL,
         voice_model            TEXT NOT NULL,
         tts_enabled            INTEGER NOT NULL,
         evaluation_model       TEXT,
         owner_pubkey           TEXT NOT NULL,
         creator                TEXT NOT NULL,
         birth_timestamp        INTEGER NOT NULL,
         created_at             TEXT NOT NULL,
         status                 TEXT NOT NULL,
         has_avatar             INTEGER NOT NULL,
         home_blockchain        TEXT,
         network                TEXT,
         nft_category_id        TEXT,
         mint_txid              TEXT,
         commitment             TEXT,
         recipient_address      TEXT,
         wallet_address         TEXT,
         wallet_owner_q_address TEXT
       )""",
    "CREATE INDEX wisps_by_user ON wisps(user_id, created_at)",
    # The permanent chain. `content` is JSON, or a sealed object (as JSON) when `encrypted`.
    """CREATE TABLE blocks (
         wisp_id       TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         block_number  INTEGER NOT NULL CHECK (block_number >= 0),
         block_type    TEXT NOT NULL,
         timestamp     INTEGER NOT NULL,
         creator       TEXT NOT NULL,
         encrypted     INTEGER NOT NULL,
         content       TEXT NOT NULL,
         previous_hash TEXT NOT NULL,
         block_hash    TEXT NOT NULL,
         PRIMARY KEY (wisp_id, block_number)
       )""",
    # The running session of a wisp: short-term blocks numbered -1, -2, ... in order of writing.
    """CREATE TABLE sessions (
         wisp_id     TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         session_id  TEXT NOT NULL,
         started_at  INTEGER NOT NULL,
         next_number INTEGER NOT NULL
       )""",
    """CREATE TABLE session_blocks (
         wisp_id      TEXT NOT NULL REFERENCES sessions(wisp_id) ON DELETE CASCADE,
         block_number INTEGER NOT NULL CHECK (block_number < 0),
         block_type   TEXT NOT NULL,
         timestamp    INTEGER NOT NULL,
         content      TEXT NOT NULL,
         PRIMARY KEY (wisp_id, block_number)
       )""",
    # Mints prepared and not yet finalised; a finalised one keeps its row (with the transaction
    # id) so that finalising it again answers the same wisp.
    """CREATE TABLE pending_registrations (
         pending_id        TEXT PRIMARY KEY,
         user_id           TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         wisp_id           TEXT NOT NULL UNIQUE,
         settings          TEXT NOT NULL,
         genesis           TEXT NOT NULL,
         genesis_encrypted INTEGER NOT NULL,
         user_address      TEXT NOT NULL,
         category_id       TEXT NOT NULL,
         commitment        TEXT NOT NULL,
         wc_transaction    TEXT NOT NULL,
         created_at        TEXT NOT NULL,
         mint_txid         TEXT
       )""",
    # One API key per account and provider, always sealed under the account's key.
    """CREATE TABLE api_keys (
         user_id    TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         provider   TEXT NOT NULL,
         sealed_key TEXT NOT NULL,
         updated_at TEXT NOT NULL,
         PRIMARY KEY (user_id, provider)
       )""",
    # Failed password checks per account since its last good one, for the growing delay
    # (sign_in_delay.py). Kept here so that every process of the backend sees the same count.
    """CREATE TABLE sign_in_failures (
         user_id   TEXT PRIMARY KEY REFERENCES users(user_id) ON DELETE CASCADE,
         failures  INTEGER NOT NULL,
         last_at   REAL NOT NULL
       )""",
    # The account the app signed in last (one row at most): operations that carry no password
    # act on its wisps only. Shared by the persistent process, its restarts and one-shot runs.
    """CREATE TABLE signed_in (
         slot    INTEGER PRIMARY KEY CHECK (slot = 1),
         user_id TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE
       )""",
    # A wisp's model policy as one JSON document (lock, modes, pools, task preferences, genesis
    # model); no row means the wisp's creation settings.
    """CREATE TABLE model_policies (
         wisp_id TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         policy  TEXT NOT NULL
       )""",
    # A user's settings documents by name (memory recall, decisions, onboarding); no row means
    # the defaults.
    """CREATE TABLE user_documents (
         user_id TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         name    TEXT NOT NULL,
         value   TEXT NOT NULL,
         PRIMARY KEY (user_id, name)
       )""",
    # A wisp's wallet. The wisp's own key is sealed under the account's key.
    """CREATE TABLE wallets (
         wisp_id       TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         address       TEXT NOT NULL,
         wisp_pubkey   TEXT NOT NULL,
         sealed_secret TEXT NOT NULL,
         balance_sats  INTEGER NOT NULL CHECK (balance_sats >= 0)
       )""",
    # Spends the wisp proposed. status: pending, signing (prepared for the owner's wallet),
    # approved, rejected.
    """CREATE TABLE wallet_pending (
         tx_id      TEXT PRIMARY KEY,
         wisp_id    TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         to_address TEXT NOT NULL,
         amount     INTEGER NOT NULL CHECK (amount > 0),
         memo       TEXT,
         created_at INTEGER NOT NULL,
         status     TEXT NOT NULL,
         txid       TEXT
       )""",
    """CREATE TABLE wallet_history (
         wisp_id      TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         txid         TEXT NOT NULL,
         tx_type      TEXT NOT NULL,
         amount       INTEGER NOT NULL,
         fee          INTEGER NOT NULL,
         counterparty TEXT,
         memo         TEXT,
         timestamp    INTEGER NOT NULL,
         PRIMARY KEY (wisp_id, txid)
       )""",
    # Owner keys by NFT address, sealed under the account's key.
    """CREATE TABLE owner_keys (
         user_id     TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         nft_address TEXT NOT NULL,
         sealed_key  TEXT NOT NULL,
         PRIMARY KEY (user_id, nft_address)
       )""",
    """CREATE TABLE whitelists (
         wisp_id   TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         addresses TEXT NOT NULL
       )""",
    # NFT transfers prepared for the owner's external wallet; transfer_txid once finalised. Not tied
    # to the wisp's row: that row goes when the transfer is finalised.
    """CREATE TABLE pending_transfers (
         pending_transfer_id TEXT PRIMARY KEY,
         user_id             TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         wisp_id             TEXT NOT NULL,
         recipient_address   TEXT NOT NULL,
         created_at          TEXT NOT NULL,
         transfer_txid       TEXT,
         ipfs_cid            TEXT
       )""",
    # relationships: one row per wisp and entity (the owner, another wisp, a peer); `state` is the
    # JSON document of scores, counters, clearance, tags and detected traits.
    """CREATE TABLE relationships (
         wisp_id     TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         entity_id   TEXT NOT NULL,
         entity_name TEXT NOT NULL,
         entity_type TEXT NOT NULL,
         state       TEXT NOT NULL,
         PRIMARY KEY (wisp_id, entity_id)
       )""",
    """CREATE TABLE relationship_timeline (
         wisp_id       TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         entity_id     TEXT NOT NULL,
         block_number  INTEGER NOT NULL,
         timestamp     INTEGER NOT NULL,
         trust         REAL NOT NULL,
         compatibility REAL NOT NULL,
         friendship    REAL NOT NULL,
         affection     REAL NOT NULL
       )""",
    "CREATE INDEX relationship_timeline_by_entity ON relationship_timeline(wisp_id, entity_id)",
    """CREATE TABLE trust_personalities (
         wisp_id       TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         trust_profile TEXT NOT NULL
       )""",
    """CREATE TABLE clearance_requests (
         request_id           TEXT PRIMARY KEY,
         wisp_id              TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         requester_id         TEXT NOT NULL,
         requester_name       TEXT NOT NULL,
         requested_level      TEXT NOT NULL,
         requested_categories TEXT NOT NULL,
         reason               TEXT,
         status               TEXT NOT NULL,
         created_at           INTEGER NOT NULL,
         expires_at           INTEGER NOT NULL,
         resolved_at          INTEGER,
         resolved_by          TEXT,
         denial_reason        TEXT
       )""",
    """CREATE TABLE clearance_audit (
         wisp_id   TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         timestamp INTEGER NOT NULL,
         entity_id TEXT NOT NULL,
         action    TEXT NOT NULL,
         details   TEXT NOT NULL
       )""",
    # What a wisp knows about its owner: one document per wisp, sealed under the account's key.
    """CREATE TABLE owner_information (
         wisp_id TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         sealed  TEXT NOT NULL
       )""",
    # voices: each user's library of designed and cloned voices (a clone keeps its sample's path).
    """CREATE TABLE voice_library (
         voice_id         TEXT PRIMARY KEY,
         user_id          TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         name             TEXT NOT NULL,
         voice_type       TEXT NOT NULL CHECK (voice_type IN ('designed', 'cloned')),
         language         TEXT,
         design_prompt    TEXT,
         clone_audio_path TEXT,
         clone_audio_text TEXT,
         preset_voice     TEXT,
         created_at       INTEGER NOT NULL
       )""",
    # voices: a wisp's visualizer settings, the JSON text the app saved.
    """CREATE TABLE visualizer_settings (
         wisp_id  TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         settings TEXT NOT NULL
       )""",
    # Group conversations: who takes part, who speaks next, what was said (JSON list of turns and
    # the user's messages), and the turn locked in, if any.
    """CREATE TABLE group_conversations (
         conversation_id TEXT PRIMARY KEY,
         user_id         TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         wisp_ids        TEXT NOT NULL,
         mode            TEXT NOT NULL,
         started_at      INTEGER NOT NULL,
         turn_number     INTEGER NOT NULL,
         next_speaker    TEXT,
         transcript      TEXT NOT NULL,
         locked_turn     INTEGER,
         ended           INTEGER NOT NULL DEFAULT 0
       )""",
    # skills and games: each wisp's skills document as the page composed it, its chess games (the
    # whole game as JSON; status active, completed or abandoned) and its ratings and counts.
    """CREATE TABLE wisp_skills (
         wisp_id      TEXT PRIMARY KEY REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         document     TEXT NOT NULL,
         last_updated TEXT NOT NULL
       )""",
    """CREATE TABLE games (
         game_id     TEXT PRIMARY KEY,
         user_id     TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         wisp_id     TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         opponent_id TEXT,
         status      TEXT NOT NULL,
         recorded    INTEGER NOT NULL DEFAULT 0,
         started_at  REAL NOT NULL,
         game        TEXT NOT NULL
       )""",
    """CREATE TABLE game_stats (
         wisp_id         TEXT NOT NULL REFERENCES wisps(wisp_id) ON DELETE CASCADE,
         game_type       TEXT NOT NULL,
         elo             INTEGER NOT NULL DEFAULT 1200,
         wins            INTEGER NOT NULL DEFAULT 0,
         losses          INTEGER NOT NULL DEFAULT 0,
         draws           INTEGER NOT NULL DEFAULT 0,
         checkmate_wins  INTEGER NOT NULL DEFAULT 0,
         total_games     INTEGER NOT NULL DEFAULT 0,
         total_xp_earned REAL NOT NULL DEFAULT 0,
         PRIMARY KEY (wisp_id, game_type)
       )""",
    # social: connections of each wisp (with the peer's identity key, learnt from the hub), the
    # P2P sessions it created, the P2P conversations and the hub blocks each one already holds.
    """CREATE TABLE social_connections (
         wisp_id     TEXT NOT NULL,
         commitment  TEXT NOT NULL,
         name        TEXT NOT NULL,
         public_key  TEXT,
         accepted_at TEXT NOT NULL,
         PRIMARY KEY (wisp_id, commitment)
       )""",
    """CREATE TABLE p2p_sessions (
         session_id   TEXT PRIMARY KEY,
         user_id      TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         wisp_id      TEXT NOT NULL,
         participants TEXT NOT NULL,
         topic        TEXT NOT NULL,
         created_at   TEXT NOT NULL
       )""",
    """CREATE TABLE p2p_conversations (
         conversation_id TEXT PRIMARY KEY,
         user_id         TEXT NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
         session_id      TEXT NOT NULL,
         turns           TEXT NOT NULL,
         created_at      TEXT NOT NULL
       )""",
    """CREATE TABLE p2p_seen_blocks (
         conversation_id TEXT NOT NULL,
         block_key       TEXT NOT NULL,
         PRIMARY KEY (conversation_id, block_key)
       )""",
    # The CID of the wisp's avatar once pinned on IPFS: the network's registry shows it as the icon.
    "ALTER TABLE wisps ADD COLUMN avatar_ipfs_cid TEXT",
    # wallets: where a history entry stands with the chain. pending: recorded here (a spend made
    # here, `raw_tx` its signed transaction, or a broadcast the page reported), not yet listed by
    # the chain; seen: listed, not mined (dropped once the chain no longer lists it); mined.
    "ALTER TABLE wallet_history ADD COLUMN state TEXT NOT NULL DEFAULT 'seen'",
    "ALTER TABLE wallet_history ADD COLUMN raw_tx TEXT",
]

_local = threading.local()


def open_database(data_dir):
    """A new connection with every migration applied."""
    path = os.path.join(data_dir, DATABASE_NAME)
    if not os.path.exists(path):
        os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o600))
    conn = sqlite3.connect(path, timeout=10)
    conn.row_factory = sqlite3.Row
    conn.execute("PRAGMA foreign_keys = ON")
    conn.execute("PRAGMA journal_mode = WAL")
    migrate(conn)
    return conn


def migrate(conn):
    with conn:
        conn.execute("BEGIN IMMEDIATE")
        done = conn.execute("PRAGMA user_version").fetchone()[0]
        for number, statement in enumerate(MIGRATIONS[done:], start=done + 1):
            conn.execute(statement)
            conn.execute("PRAGMA user_version = %d" % number)


def connection(data_dir):
    """This thread's connection (the persistent mode answers requests on several threads)."""
    conns = getattr(_local, "conns", None)
    if conns is None:
        conns = _local.conns = {}
    if data_dir not in conns:
        conns[data_dir] = open_database(data_dir)
    return conns[data_dir]


@contextlib.contextmanager
def writing(conn, synced=True):
    """One write transaction, taken at once (BEGIN IMMEDIATE) so that a read-then-write inside it
    cannot interleave with another request's; committed at the end, rolled back on any failure.

    `synced=False`: the commit does not wait for the disk. The write still survives a crash of
    the app (the log is written before the commit returns); only a power cut or a crash of the
    system in the next moments can take it back. For a chat turn, whose answer waits for the
    commit: on a busy disk that wait was most of the turn."""
    if synced:
        conn.execute("BEGIN IMMEDIATE")
        try:
            yield conn
        except BaseException:
            conn.rollback()
            raise
        conn.commit()
        return
    before = conn.execute("PRAGMA synchronous").fetchone()[0]
    conn.execute("PRAGMA synchronous = NORMAL")
    try:
        with writing(conn):
            yield conn
    finally:
        conn.execute("PRAGMA synchronous = %d" % before)


def close(data_dir):
    """Closes this thread's connection to the database of `data_dir`, if it has one."""
    conn = getattr(_local, "conns", {}).pop(data_dir, None)
    if conn is not None:
        conn.close()


# The tables, a module for each group; importing the package brings them all.
from . import accounts, blocks, conversations, games, relationships, tables, voices, wallets, wisps  # noqa: E402,F401
