"""Whole rows of any table, for the code that copies an account or a wisp between databases
(migration from an older data folder, backups). Table and column names come from this backend's
own lists, never from the data being copied; they are still checked to be plain names."""
import re

_NAME = re.compile(r"^[a-z_][a-z0-9_]*$")


def _name(name):
    if not isinstance(name, str) or not _NAME.match(name):
        raise ValueError("not a table or column name: %r" % (name,))
    return name


def names(conn):
    """The tables of the database."""
    return {row[0] for row in conn.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}


def columns(conn, table):
    """The columns of `table`, in their order."""
    return [row[0] for row in conn.execute("SELECT name FROM pragma_table_info(?)", (table,))]


def select_where(conn, table, where, params):
    """A cursor over `table`'s rows matching `where` (a condition of this backend's own)."""
    return conn.execute("SELECT * FROM %s WHERE %s" % (_name(table), where), params)


def wisp_rows(conn, table, wisp_id):
    return conn.execute("SELECT * FROM %s WHERE wisp_id = ?" % _name(table), (wisp_id,)).fetchall()


def insert(conn, table, names, rows, on_conflict=None):
    """Inserts each of `rows` (values in the order of `names`); on_conflict: None, "REPLACE" or
    "IGNORE"."""
    verb = {None: "INSERT", "REPLACE": "INSERT OR REPLACE", "IGNORE": "INSERT OR IGNORE"}[on_conflict]
    statement = "%s INTO %s (%s) VALUES (%s)" % (verb, _name(table), ", ".join(_name(n) for n in names),
                                                 ", ".join("?" * len(names)))
    for row in rows:
        conn.execute(statement, list(row))


def insert_values(conn, table, values, on_conflict=None):
    """Inserts one row given as {column: value}."""
    names = list(values)
    insert(conn, table, names, [[values[n] for n in names]], on_conflict)
