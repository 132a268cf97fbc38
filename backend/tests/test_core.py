"""The stand-in's building blocks: passwords, storage, the operation registry."""
import os
import stat
import tempfile
import unittest
from unittest import mock

from .support import DataDirTest
from wisps_backend import datadir, passwords, registry, storage
from wisps_backend.errors import BackendError


class Passwords(unittest.TestCase):
    def test_hashes_are_salted_and_verify(self):
        first, second = passwords.hash_password("correct horse"), passwords.hash_password("correct horse")
        self.assertNotEqual(first, second)
        self.assertNotIn("correct horse", first)
        self.assertTrue(passwords.verify_password("correct horse", first))
        self.assertFalse(passwords.verify_password("wrong horse", first))

    def test_malformed_records_never_verify(self):
        for stored in ["", "plain", "scrypt$1$2", "scrypt$x$8$1$AA==$AA==", "scrypt$16384$8$1$!!$AA==", "md5$abc"]:
            self.assertFalse(passwords.verify_password("pw", stored), stored)


class Storage(DataDirTest):
    def test_data_folder_is_private_and_migrations_run_once(self):
        self.assertEqual(stat.S_IMODE(os.stat(datadir.data_dir()).st_mode), 0o700)
        conn = storage.open_database(self.data_dir)
        version = conn.execute("PRAGMA user_version").fetchone()[0]
        self.assertEqual(version, len(storage.MIGRATIONS))
        conn.execute("INSERT INTO meta VALUES ('k', 'v')")
        conn.commit()
        conn.close()
        again = storage.open_database(self.data_dir)  # migrating again changes nothing
        self.assertEqual(again.execute("SELECT value FROM meta WHERE key = 'k'").fetchone()[0], "v")
        again.close()
        path = os.path.join(self.data_dir, storage.DATABASE_NAME)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode) & 0o077, 0)

    def test_default_folder_is_under_the_xdg_data_home(self):
        with tempfile.TemporaryDirectory() as home:
            with mock.patch.dict(os.environ, {"WISPS_DATA_DIR": "", "XDG_DATA_HOME": home}):
                self.assertEqual(datadir.data_dir(), os.path.join(home, "wisps"))


class Registry(unittest.TestCase):
    def test_names_register_once(self):
        import ops  # noqa: F401  (registers the operations)
        self.assertIn("echo", registry.OPERATIONS)
        with self.assertRaises(ValueError):
            registry.operation("echo")(lambda ctx: None)

    def test_context_reads_arguments_flags_and_secrets(self):
        ctx = registry.Context("x", ["a", "--model-variant", "big"], {"password": "pw"}, "/nowhere", None, None)
        self.assertEqual(ctx.arg(0, "user_id"), "a")
        self.assertEqual(ctx.flag("model-variant"), "big")
        self.assertIsNone(ctx.flag("missing"))
        self.assertEqual(ctx.secret("password"), "pw")
        with self.assertRaisesRegex(BackendError, "Missing argument: wisp_id"):
            ctx.arg(5, "wisp_id")
        with self.assertRaisesRegex(BackendError, "Missing secret: api_key"):
            ctx.secret("api_key")
        with self.assertRaisesRegex(BackendError, "Unknown command: nope"):
            registry.run(registry.Context("nope", [], {}, "/nowhere", None, None))


if __name__ == "__main__":
    unittest.main()
