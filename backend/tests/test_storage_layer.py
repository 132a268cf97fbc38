"""Table access goes through the storage package: no operation module runs or holds a statement
of its own, and the few statements that name a table or column from a variable take only plain
names."""
import ast
import os
import re
import tempfile
import unittest

from wisps_backend import storage

BACKEND = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_RUNS = ("execute", "executemany", "executescript")
_STATEMENT = re.compile(r"^\s*(SELECT|INSERT|UPDATE|DELETE|REPLACE|CREATE|DROP|ALTER|PRAGMA|WITH)\s")


def statements_in(folder):
    """"file:line what" for each statement run or spelt out in the modules of `folder`."""
    found = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".py"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            tree = ast.parse(f.read(), name)
        for node in ast.walk(tree):
            if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and node.func.attr in _RUNS:
                found.append("%s:%d %s()" % (name, node.lineno, node.func.attr))
            elif isinstance(node, ast.Constant) and isinstance(node.value, str) and _STATEMENT.match(node.value):
                found.append("%s:%d %s" % (name, node.lineno, node.value.split()[0]))
    return found


class OperationsHoldNoStatements(unittest.TestCase):
    def test_no_operation_module_runs_or_holds_a_statement(self):
        self.assertEqual(statements_in(os.path.join(BACKEND, "ops")), [])

    def test_the_reader_finds_calls_and_spelt_out_statements(self):
        source = ('QUERY = "SELECT * FROM wisps"\n'
                  'HINT = "Update the wisp first"\n'
                  'def run(conn):\n'
                  '    conn.execute(QUERY)\n'
                  '    conn.executemany("INSERT INTO t VALUES (?)", [])\n')
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "one.py"), "w", encoding="utf-8") as f:
                f.write(source)
            found = statements_in(folder)
        self.assertEqual(found, ["one.py:1 SELECT", "one.py:4 execute()", "one.py:5 executemany()",
                                 "one.py:5 INSERT"])


class NamedTablesAndColumns(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.conn = storage.open_database(folder.name)
        self.addCleanup(self.conn.close)

    def test_only_plain_names_reach_a_statement(self):
        cases = [
            ("users; DROP TABLE users", ["user_id"]),
            ("users", ["user_id) VALUES (1); DROP TABLE users; --"]),
            ("users", ["user id"]),
            ("", ["user_id"]),
            ("users", [None]),
        ]
        for table, names in cases:
            with self.subTest(table=table, names=names), self.assertRaises(ValueError):
                storage.tables.insert(self.conn, table, names, [["x"] * len(names)])
        with self.assertRaises(ValueError):
            storage.tables.wisp_rows(self.conn, "wisps w, users", "w1")
        self.assertIn("users", storage.tables.names(self.conn))
        self.assertEqual(storage.accounts.count_users(self.conn), 0)

    def test_a_wisp_setting_outside_the_settable_ones_is_refused(self):
        for column in ("user_id", "owner_pubkey", "name = 'x', user_id"):
            with self.subTest(column=column), self.assertRaises(ValueError):
                storage.wisps.set_column(self.conn, "w1", column, "x")


class Writing(unittest.TestCase):
    def test_a_write_commits_or_rolls_back_and_leaves_the_disk_setting_as_it_was(self):
        with tempfile.TemporaryDirectory() as folder:
            conn = storage.open_database(folder)
            self.addCleanup(conn.close)
            synchronous = conn.execute("PRAGMA synchronous").fetchone()[0]
            other = storage.open_database(folder)
            self.addCleanup(other.close)
            for synced in (True, False):
                for fails in (False, True):
                    with self.subTest(synced=synced, fails=fails):
                        name = "u_%s_%s" % (synced, fails)
                        try:
                            with storage.writing(conn, synced=synced):
                                storage.accounts.insert_user(conn, name, "h", "s", "t")
                                if fails:
                                    raise RuntimeError("stop")
                        except RuntimeError:
                            pass
                        self.assertFalse(conn.in_transaction)
                        self.assertEqual(conn.execute("PRAGMA synchronous").fetchone()[0], synchronous)
                        # Seen by another connection exactly when committed.
                        self.assertEqual(storage.accounts.user(other, name) is not None, not fails)


if __name__ == "__main__":
    unittest.main()
