"""The SQLite database under the data folder.

Schema changes are appended to MIGRATIONS, never edited: each runs once, in order, and
PRAGMA user_version records how many have run.
"""
import os
import sqlite3
import threading

DATABASE_NAME = "wisps.sqlite3"

MIGRATIONS = [
    """CREATE TABLE meta (
         key   TEXT PRIMARY KEY,
         value TEXT NOT NULL
       )""",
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
