"""Wisps' wallets: balances and history, proposed spends and approvals, owner keys and
whitelists, spends prepared for the owner's wallet and recorded once, and the one-shot queries."""
import hashlib
import json
import os
import re
import tempfile
from unittest import mock

from .support import BackendTest
from wisps_backend import cashaddr, keys, mint, sealing

OWNER_SECRET = bytes.fromhex("11" * 32)
OWNER_PUB = keys.public_key(OWNER_SECRET)
OWNER_ADDRESS = cashaddr.encode("bitcoincash", cashaddr.P2PKH, keys.hash160(OWNER_PUB))
OTHER_ADDRESS = cashaddr.encode("bitcoincash", cashaddr.P2PKH, keys.hash160(keys.public_key(bytes.fromhex("22" * 32))))
B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def wif(secret):
    body = b"\x80" + secret + b"\x01"
    raw = body + hashlib.sha256(hashlib.sha256(body).digest()).digest()[:4]
    n, out = int.from_bytes(raw, "big"), ""
    while n:
        n, r = divmod(n, 58)
        out = B58[r] + out
    return out


def revive(text):
    """The prepared request with its byte strings and big integers read back."""
    def value(v):
        if isinstance(v, str):
            m = re.fullmatch(r"<Uint8Array: 0x([0-9a-f]*)>", v)
            if m:
                return bytes.fromhex(m.group(1))
            m = re.fullmatch(r"<bigint: (\d*)n>", v)
            if m:
                return int(m.group(1) or 0)
        if isinstance(v, dict):
            return {k: value(x) for k, x in v.items()}
        if isinstance(v, list):
            return [value(x) for x in v]
        return v
    return value(json.loads(text))


class WalletTest(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self.wisp = self.make_wisp(owner_pubkey=OWNER_PUB.hex())["wisp_id"]

    def op(self, name, *flags, secrets=None):
        return self.call(name, "alice", "--wisp-id", self.wisp, *flags, secrets=secrets or self.secrets())

    def info(self):
        return self.op("get-wallet-info")

    def history(self, *flags):
        return self.op("get-wallet-transactions", *flags)

    def propose(self, amount="1000", to=OTHER_ADDRESS, memo="lunch"):
        return self.op("propose-wallet-tx", "--to-address", to, "--amount-satoshis", amount, "--memo", memo)

    def test_a_wallet_has_a_real_address_and_a_starting_deposit(self):
        info = self.info()
        prefix, kind, payload = cashaddr.decode(info["wallet_address"])
        self.assertEqual((prefix, kind, len(payload)), ("bitcoincash", cashaddr.P2SH, 32))
        self.assertEqual(info["owner_pubkey"], OWNER_PUB.hex())
        self.assertRegex(info["wisp_pubkey"], r"^0[23][0-9a-f]{64}$")
        self.assertEqual(self.info(), info)  # made once
        page = self.history()
        self.assertEqual((page["total_count"], page["has_more"]), (1, False))
        self.assertEqual(page["transactions"][0]["tx_type"], "deposit")
        self.assertEqual(page["transactions"][0]["amount"], info["balance_sats"])
        # Each wisp its own wallet, and no other account's wisp.
        other = self.make_wisp(owner_pubkey=OWNER_PUB.hex())["wisp_id"]
        self.assertNotEqual(self.call("get-wallet-info", "alice", "--wisp-id", other,
                                      secrets=self.secrets())["wallet_address"], info["wallet_address"])
        self.make_account("bob")
        self.refuses("Wisp not found", "get-wallet-info", "bob", "--wisp-id", self.wisp, secrets=self.secrets())
        self.refuses("Invalid password", "get-wallet-info", "alice", "--wisp-id", self.wisp,
                     secrets=self.secrets("wrong"))

    def test_proposals_wait_and_are_approved_or_rejected_once(self):
        start = self.info()["balance_sats"]
        first = self.propose()
        second = self.propose("2000", memo="--not-a-flag")
        pending = self.info()["pending_transactions"]
        self.assertEqual([(p["tx_id"], p["total_amount"], p["outputs"][0]["address"]) for p in pending],
                         [(first["tx_id"], 1000, OTHER_ADDRESS), (second["tx_id"], 2000, OTHER_ADDRESS)])
        self.assertEqual(pending[1]["memo"], "--not-a-flag")
        self.op("reject-wallet-tx", "--tx-id", first["tx_id"])
        owner = dict(self.secrets(), owner_wif=wif(OWNER_SECRET))
        self.op("approve-wallet-tx", "--tx-id", second["tx_id"], secrets=owner)
        self.assertEqual(self.info()["pending_transactions"], [])
        self.assertEqual(self.info()["balance_sats"], start - 2000 - 500)
        for tx_id, message in ((first["tx_id"], "This transaction was rejected"),
                               (second["tx_id"], "This transaction was already approved")):
            self.refuses(message, "approve-wallet-tx", "alice", "--wisp-id", self.wisp, "--tx-id", tx_id,
                         secrets=owner)
        self.assertEqual(self.history()["transactions"][0]["amount"], -2000)

    def test_bad_spends_are_refused_and_change_nothing(self):
        before = self.info()
        cases = [
            (("-1",), "Invalid amount: -1"), (("1e-3",), "Invalid amount: 1e-3"), (("0",), "Invalid amount: 0"),
            (("99999999999",), "Insufficient balance"), (("1000", "bitcoincash:qqbad"), "Invalid wallet address"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.refuses(message, "propose-wallet-tx", "alice", "--wisp-id", self.wisp, "--to-address",
                             args[1] if len(args) > 1 else OTHER_ADDRESS, "--amount-satoshis", args[0],
                             secrets=self.secrets())
        wrong_owner = dict(self.secrets(), owner_wif=wif(bytes.fromhex("22" * 32)))
        self.refuses("This key is not the owner key of this wisp", "owner-withdraw", "alice", "--wisp-id", self.wisp,
                     "--to-address", OTHER_ADDRESS, "--amount-satoshis", "5", secrets=wrong_owner)
        self.refuses("No owner key is stored for this wisp", "owner-withdraw", "alice", "--wisp-id", self.wisp,
                     "--to-address", OTHER_ADDRESS, "--amount-satoshis", "5",
                     secrets=dict(self.secrets(), owner_wif=""))
        self.assertEqual(self.info(), before)

    def test_an_owner_key_is_kept_only_for_the_address_it_controls(self):
        token_form = cashaddr.encode("bitcoincash", cashaddr.TOKEN_P2PKH, keys.hash160(OWNER_PUB))
        phrase_address = "bitcoincash:zqyx49mu0kkn9ftfj6hje6g2wfer34yfnqnpwfwhlf"  # the test phrase's first, token-aware
        phrase = " ".join(["abandon"] * 11 + ["about"])
        cases = [  # operation, address, secret, error (None: kept)
            ("save-owner-key", OWNER_ADDRESS, {"owner_wif": wif(OWNER_SECRET)}, None),
            ("save-owner-key", token_form, {"owner_wif": wif(OWNER_SECRET)}, None),
            ("save-owner-key", OTHER_ADDRESS, {"owner_wif": wif(OWNER_SECRET)},
             "This key does not control the owner address " + OTHER_ADDRESS),
            ("save-owner-key", "bitcoincash:zqnft", {"owner_wif": wif(OWNER_SECRET)}, "does not control"),
            ("save-owner-key", OWNER_ADDRESS, {"owner_wif": "not a key"}, "Invalid WIF private key"),
            ("save-owner-key", OWNER_ADDRESS, {"owner_wif": wif(OWNER_SECRET)[:-1] + "x"}, "Invalid WIF private key"),
            ("import-seed-phrase", phrase_address, {"seed_phrase": "  " + phrase.upper() + " "}, None),
            ("import-seed-phrase", OWNER_ADDRESS, {"seed_phrase": phrase}, "does not control"),
            ("import-seed-phrase", phrase_address, {"seed_phrase": " ".join(["abandon"] * 12)}, "checksum is wrong"),
            ("import-seed-phrase", phrase_address, {"seed_phrase": "abandon about"}, "12, 15, 18, 21 or 24 words"),
        ]
        for op, address, secret, error in cases:
            with self.subTest(op=op, address=address, error=error):
                answer = self.call(op, "alice", "--nft-address", address, secrets=dict(self.secrets(), **secret))
                self.assertEqual(answer["success"], error is None, answer)
                if error:
                    self.assertIn(error, answer["error"])
        state = self.call("get-wallet-security", "alice", secrets=self.secrets())
        self.assertEqual(state["addresses_with_keys"], sorted([OWNER_ADDRESS, token_form, phrase_address]))
        stored = "\n".join(str(tuple(r)) for r in self.db().execute("SELECT * FROM owner_keys"))
        self.assertNotIn(wif(OWNER_SECRET), stored)
        self.assertNotIn(OWNER_SECRET.hex(), stored)
        self.call("delete-owner-key", "alice", "--nft-address", token_form, secrets=self.secrets())
        self.assertEqual(self.call("get-wallet-security", "alice", secrets=self.secrets())["addresses_with_keys"],
                         sorted([OWNER_ADDRESS, phrase_address]))

    def test_a_password_change_keeps_the_wallet_and_owner_keys_open(self):
        self.info()  # the wallet and its sealed key come with the first use
        self.call("save-owner-key", "alice", "--nft-address", OWNER_ADDRESS,
                  secrets=dict(self.secrets(), owner_wif=wif(OWNER_SECRET)))
        out = tempfile.TemporaryDirectory()
        self.addCleanup(out.cleanup)

        def backup(password):  # a backup opens every wallet key and every owner key
            secrets = {"password": password, "master_password": password, "export_password": "backup pass"}
            return self.call("export-account-backup", "alice", os.path.join(out.name, "b"), secrets=secrets)

        def change(old, new):
            return self.call("change-master-password", "alice",
                             secrets={"password": old, "old_password": old, "new_password": new})

        real_seal = sealing.Key.seal_json
        with mock.patch.object(sealing.Key, "seal_json",  # what a faulty re-seal writes does not open
                               lambda key, value: real_seal(key, value).replace('"tag": "', '"tag": "AAAA')):
            self.assertRaisesRegex(Exception, "Nothing was changed", change, self.PASSWORD, "new one")
        self.assertTrue(backup(self.PASSWORD)["success"])

        self.assertEqual(change(self.PASSWORD, "new one"), {"success": True, "re_encrypted_count": 2, "error": None})
        self.assertTrue(backup("new one")["success"])

    def test_a_whitelisted_spend_goes_at_once_when_the_owner_key_is_stored(self):
        self.op("update-whitelist", "--whitelist", json.dumps([OTHER_ADDRESS]))
        self.assertEqual(self.call("get-wallet-security", "alice", secrets=self.secrets())["whitelists"],
                         {self.wisp: [OTHER_ADDRESS]})
        self.assertEqual(self.propose()["status"], "pending")  # no stored key yet
        nft = cashaddr.encode("bitcoincash", cashaddr.TOKEN_P2PKH, keys.hash160(OWNER_PUB))
        self.db().execute("UPDATE wisps SET recipient_address = ? WHERE wisp_id = ?", (nft, self.wisp))
        self.db().commit()
        self.assertTrue(self.call("save-owner-key", "alice", "--nft-address", nft,
                                  secrets=dict(self.secrets(), owner_wif=wif(OWNER_SECRET)))["success"])
        self.assertEqual(self.propose()["status"], "sent")
        for bad in ("[1]", "{}", "x", json.dumps(["bitcoincash:qqbad"])):
            with self.subTest(whitelist=bad):
                self.assertRaises(Exception, self.op, "update-whitelist", "--whitelist", bad)

    def test_a_prepared_withdrawal_is_the_spend_asked_for(self):
        balance = self.info()["balance_sats"]
        answer = self.op("prepare-owner-withdraw-wc", "--to-address", OTHER_ADDRESS, "--amount-satoshis", "7000",
                         "--owner-address", OWNER_ADDRESS)
        request = revive(answer["wc_transaction"])
        tx = request["transaction"]
        self.assertEqual(len(tx["inputs"]), 2)
        self.assertEqual(tx["inputs"][1]["unlockingBytecode"], b"")  # left for the owner's wallet
        self.assertEqual(tx["outputs"][0]["valueSatoshis"], 7000)
        self.assertEqual(tx["outputs"][0]["lockingBytecode"], mint.p2pkh_locking(cashaddr.decode(OTHER_ADDRESS)[2]))
        self.assertEqual(tx["outputs"][1]["valueSatoshis"], balance - 7000 - 500)
        # The wire form decodes: the page checks the signed result against this transaction.
        self.assertTrue(mint.encode(tx))
        self.refuses("The connected wallet does not hold this wisp's owner key", "prepare-owner-withdraw-wc", "alice",
                     "--wisp-id", self.wisp, "--to-address", OTHER_ADDRESS, "--amount-satoshis", "7000",
                     "--owner-address", OTHER_ADDRESS, secrets=self.secrets())
        too_much = self.op("prepare-owner-withdraw-wc", "--to-address", OTHER_ADDRESS, "--amount-satoshis",
                           str(balance), "--owner-address", OWNER_ADDRESS)
        self.assertEqual(too_much, {"success": False, "error": "Insufficient balance"})

    def test_a_broadcast_is_recorded_once_and_closes_its_approval(self):
        start = self.info()["balance_sats"]
        tx_id = self.propose("3000")["tx_id"]
        self.op("prepare-approve-tx-wc", "--tx-id", tx_id, "--owner-address", OWNER_ADDRESS)
        self.assertEqual(self.info()["pending_transactions"][0]["status"], "signing")
        txid = "ab" * 32
        record = ("record-wallet-broadcast", "--txid", txid, "--to-address", OTHER_ADDRESS, "--amount-satoshis",
                  "3000", "--memo", "lunch")
        self.assertFalse(self.op(*record)["already_recorded"])
        self.assertTrue(self.op(*record)["already_recorded"])
        self.assertEqual(self.info()["balance_sats"], start - 3500)
        self.assertEqual(self.info()["pending_transactions"], [])
        self.refuses("This transaction was already approved", "prepare-approve-tx-wc", "alice", "--wisp-id",
                     self.wisp, "--tx-id", tx_id, "--owner-address", OWNER_ADDRESS, secrets=self.secrets())
        latest = self.history("--limit", "1")
        self.assertEqual((latest["transactions"][0]["txid"], latest["transactions"][0]["tx_type"],
                          latest["has_more"]), (txid, "wisp_spend", True))
        self.assertEqual(self.history("--limit", "1", "--offset", "1")["transactions"][0]["tx_type"], "deposit")
        for bad in ("xyz", "ab" * 31):
            self.refuses("Invalid transaction id: expected 64 hexadecimal digits", "record-wallet-broadcast",
                         "alice", "--wisp-id", self.wisp, "--txid", bad, "--to-address", OTHER_ADDRESS,
                         "--amount-satoshis", "1", "--memo", "", secrets=self.secrets())

    def test_sweep_moves_everything_but_the_fee(self):
        balance = self.info()["balance_sats"]
        answer = self.call("sweep-wisp-wallet", "alice", self.wisp, OTHER_ADDRESS, secrets=self.secrets())
        self.assertEqual(answer, {"success": True, "swept_sats": balance - 500})
        self.assertEqual(self.info()["balance_sats"], 0)
        self.assertFalse(self.call("sweep-wisp-wallet", "alice", self.wisp, OTHER_ADDRESS,
                                   secrets=self.secrets())["success"])

    def test_one_shot_scan_and_key_lookup(self):
        found = self.one_shot("resolve-public-key", "_restore", "--address", OWNER_ADDRESS)
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(json.loads(found.stdout)["public_key"], OWNER_PUB.hex())
        unknown = json.loads(self.one_shot("resolve-public-key", "_restore", "--address", OTHER_ADDRESS).stdout)
        self.assertFalse(unknown["found"])
        scan = self.one_shot("scan-wallet", "_restore", "--wallet-address", OWNER_ADDRESS, stdin="")
        self.assertEqual(json.loads(scan.stdout), {"success": True, "wisps": []})
        bad = self.one_shot("scan-wallet", "_restore", "--wallet-address", "nope", stdin="")
        self.assertNotEqual(bad.returncode, 0)
        self.assertIn("Invalid wallet address", bad.stderr.decode())
