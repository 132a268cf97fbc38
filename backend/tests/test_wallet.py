"""Wisps' wallets: balances and history, proposed spends and approvals, owner keys and
whitelists, spends prepared for the owner's wallet and recorded once, and the one-shot queries."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from .hostile_chain import ChainServer, HostileChain
from .support import BackendTest
from ops import wallet
from wisps_backend import cashaddr, electrum, keys, mint, sealing, spending
from wisps_backend.errors import BackendError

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


BACKEND = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FUNDING = 1_000_000  # what the local chain gives a new wallet
SMALL_FEE = spending.MIN_FEE  # what a spend of a coin or two pays: its floor is over its size


def libauth_verdict(hex_text):
    """An independent check of a transaction's scripts and signatures (libauth's virtual
    machine), against the coins it spends as the chain holds them; None without node or libauth."""
    if shutil.which("node") is None or not os.path.exists(
            os.path.join(BACKEND, "..", "ui", "node_modules", "@bitauth", "libauth")):
        return None
    tx = mint.decode(hex_text)
    earlier = electrum.transactions([i["outpointTransactionHash"].hex() for i in tx["inputs"]])
    sources = [mint.decode(earlier[i["outpointTransactionHash"].hex()])["outputs"][i["outpointIndex"]]
               for i in tx["inputs"]]
    request = {"transaction": hex_text, "sourceOutputs": [
        {"lockingBytecode": o["lockingBytecode"].hex(), "valueSatoshis": o["valueSatoshis"]} for o in sources]}
    done = subprocess.run(["node", os.path.join(BACKEND, "tests", "verify_bch.mjs")], input=json.dumps(request),
                          capture_output=True, text=True, timeout=60)
    return done.stdout.strip() or done.stderr.strip()


def chain_fee(hex_text):
    """The transaction's fee as the chain sees it: what its inputs bring less what it pays."""
    tx = mint.decode(hex_text)
    earlier = electrum.transactions([i["outpointTransactionHash"].hex() for i in tx["inputs"]])
    return spending.transaction_fee(tx, [mint.decode(earlier[i["outpointTransactionHash"].hex()])["outputs"]
                                         [i["outpointIndex"]]["valueSatoshis"] for i in tx["inputs"]])


def fund(address, values):
    """Coins of `values` for the address, from a transaction the chain takes on trust."""
    return electrum.broadcast(mint.encode({"version": 2, "locktime": 0, "inputs": [
        {"outpointTransactionHash": os.urandom(32), "outpointIndex": 0, "unlockingBytecode": b"",
         "sequenceNumber": 0xFFFFFFFF}], "outputs": [{"lockingBytecode": mint.address_locking(address),
                                                      "valueSatoshis": v} for v in values]}))


def fee_of(request):
    """What a prepared spend leaves to the miners: its coins less its outputs."""
    return (sum(s["valueSatoshis"] for s in request["sourceOutputs"])
            - sum(o["valueSatoshis"] for o in request["transaction"]["outputs"]))


def owner_signs(tx, sources):
    """What the owner's wallet does with a signing request: signs the input of its own coin."""
    owner_lock = mint.p2pkh_locking(keys.hash160(OWNER_PUB))
    for index, source in enumerate(sources):
        if source["lockingBytecode"] == owner_lock and not tx["inputs"][index]["unlockingBytecode"]:
            signature = spending.sign_input(OWNER_SECRET, tx, index, owner_lock, source["valueSatoshis"])
            tx["inputs"][index]["unlockingBytecode"] = mint.push(signature) + mint.push(OWNER_PUB)
    return mint.encode(tx)


class ChainAskTest(unittest.TestCase):
    """The chain client sends every call before reading answers; they are matched by id."""

    def ask(self, calls, refuse=()):
        async def server(ws, path=None):
            asked = [json.loads(await ws.recv()) for _ in calls]  # all sent before any answer
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "blockchain.headers.subscribe", "params": [{}]}))
            await ws.send(json.dumps({"jsonrpc": "2.0", "id": 999, "result": "not asked for"}))
            for call in reversed(asked):
                if call["params"][0] in refuse:
                    await ws.send(json.dumps({"id": call["id"], "error": {"message": "no " + call["params"][0]}}))
                else:
                    await ws.send(json.dumps({"id": call["id"], "result": call["params"][0].upper()}))

        listening = ChainServer(server)
        try:
            with mock.patch.dict(os.environ, {"WISPS_ELECTRUM": listening.url}):
                return electrum.requests(calls)
        finally:
            listening.close()

    def test_answers_come_in_the_order_asked_and_the_first_refusal_in_that_order_fails(self):
        calls = [("blockchain.address.listunspent", [a]) for a in ("a", "b", "c")]
        self.assertEqual(self.ask(calls), ["A", "B", "C"])
        with self.assertRaisesRegex(electrum.ChainError, "^no b$"):
            self.ask(calls, refuse=("c", "b"))


class ChainTest(BackendTest):
    """A wallet on the local chain peers."""

    chain_args = ()

    def setUp(self):
        super().setUp()
        self.log = os.path.join(self.data_dir, "broadcasts.jsonl")
        self.mode_file = os.path.join(self.data_dir, "chain-mode")
        self.peers = subprocess.Popen([sys.executable, "-m", "chain_peers", "--until-stdin-closes", "--log", self.log,
                                       "--mode-file", self.mode_file, *self.chain_args],
                                      cwd=BACKEND, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_peers)
        _, self.chain_url, _ = self.peers.stdout.readline().split()
        old = os.environ.get("WISPS_ELECTRUM")
        os.environ["WISPS_ELECTRUM"] = self.chain_url
        self.addCleanup(lambda: os.environ.__setitem__("WISPS_ELECTRUM", old) if old is not None
                        else os.environ.pop("WISPS_ELECTRUM"))
        self.make_account()
        self.wisp = self.make_wisp(owner_pubkey=OWNER_PUB.hex())["wisp_id"]

    def chain_mode(self, mode):
        with open(self.mode_file, "w", encoding="utf-8") as f:
            f.write(mode)

    def stop_peers(self):
        self.peers.stdin.close()
        self.peers.wait(timeout=30)
        self.peers.stdout.close()

    def broadcasts(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line)["hex"] for line in f]

    def op(self, name, *flags, secrets=None):
        return self.call(name, "alice", "--wisp-id", self.wisp, *flags, secrets=secrets or self.secrets())

    def info(self):
        return self.op("get-wallet-info")

    def history(self, *flags):
        return self.op("get-wallet-transactions", *flags)

    def propose(self, amount="1000", to=OTHER_ADDRESS, memo="lunch"):
        return self.op("propose-wallet-tx", "--to-address", to, "--amount-satoshis", amount, "--memo", memo)


class WalletTest(ChainTest):
    """The chain funds each new address once."""

    def test_a_wallet_is_read_from_the_chain(self):
        info = self.info()
        # A deposit an earlier version made up, with no coin behind it, is not shown.
        self.db().execute("INSERT INTO wallet_history (wisp_id, txid, tx_type, amount, fee, counterparty, memo, "
                          "timestamp) VALUES (?, ?, 'deposit', 1000000, 0, NULL, 'Stand-in starting balance', 1)",
                          (self.wisp, "cd" * 32))
        self.db().commit()
        prefix, kind, payload = cashaddr.decode(info["wallet_address"])
        self.assertEqual((prefix, kind, len(payload)), ("bitcoincash", cashaddr.P2SH, 32))
        self.assertEqual((info["balance_sats"], info["owner_pubkey"]), (FUNDING, OWNER_PUB.hex()))
        self.assertRegex(info["wisp_pubkey"], r"^0[23][0-9a-f]{64}$")
        self.assertEqual(self.info(), info)  # made and funded once
        page = self.history()
        self.assertEqual((page["total_count"], page["has_more"]), (1, False))
        deposit = page["transactions"][0]
        self.assertEqual((deposit["tx_type"], deposit["amount"], deposit["fee"], deposit["is_confirmed"]),
                         ("deposit", FUNDING, 0, True))
        self.assertEqual([c[0] for c in electrum.coins(info["wallet_address"])], [deposit["txid"]])
        # Each wisp its own wallet, and no other account's wisp.
        other = self.make_wisp(owner_pubkey=OWNER_PUB.hex())["wisp_id"]
        self.assertNotEqual(self.call("get-wallet-info", "alice", "--wisp-id", other,
                                      secrets=self.secrets())["wallet_address"], info["wallet_address"])
        self.make_account("bob")
        self.refuses("Wisp not found", "get-wallet-info", "bob", "--wisp-id", self.wisp, secrets=self.secrets())
        self.refuses("Invalid password", "get-wallet-info", "alice", "--wisp-id", self.wisp,
                     secrets=self.secrets("wrong"))
        # Without chain servers nothing is made up: no balance, no history, no spend.
        os.environ["WISPS_ELECTRUM"] = ""
        blind = self.info()
        self.assertEqual((blind["success"], blind["error"], "balance_sats" in blind), (False, wallet.NO_CHAIN, False))
        self.assertEqual(blind["wallet_address"], info["wallet_address"])
        self.assertEqual(self.history()["error"], wallet.NO_CHAIN)
        self.refuses(wallet.NO_CHAIN, "owner-withdraw", "alice", "--wisp-id", self.wisp, "--to-address",
                     OTHER_ADDRESS, "--amount-satoshis", "1000", secrets=dict(self.secrets(), owner_wif=wif(OWNER_SECRET)))

    def test_balances_of_many_wisps_come_in_one_call_each_on_its_own(self):
        other = self.make_wisp()["wisp_id"]
        self.make_account("bob")
        bobs = self.make_wisp("bob")["wisp_id"]

        def balances(ids, secrets=None):
            return self.call("get-wallet-balances", "alice", "--wisp-ids", json.dumps(ids),
                             secrets=secrets or self.secrets())

        # In the order asked, a repeat answered once; a wisp of another account, an unknown or
        # malformed id fails alone.
        got = balances([self.wisp, bobs, other, "nowisp00", "../x", self.wisp])
        self.assertTrue(got["success"])
        self.assertEqual([(b["wisp_id"], b["success"], b.get("balance_sats"), b.get("error")) for b in got["balances"]], [
            (self.wisp, True, FUNDING, None), (bobs, False, None, "Wisp not found"), (other, True, FUNDING, None),
            ("nowisp00", False, None, "Wisp not found"), ("../x", False, None, got["balances"][4]["error"])])
        self.assertIn("wisp_id", got["balances"][4]["error"])
        # The wallets are the ones get-wallet-info shows.
        self.assertEqual(self.info()["balance_sats"], FUNDING)
        self.assertEqual(balances([])["balances"], [])
        for bad in ("[1]", "{}", "not json"):
            self.refuses("The wisp ids must be a JSON list of texts", "get-wallet-balances", "alice", "--wisp-ids", bad,
                         secrets=self.secrets())
        self.refuses("At most %d wisps at a time" % wallet.MAX_BALANCES, "get-wallet-balances", "alice", "--wisp-ids",
                     json.dumps([self.wisp] * (wallet.MAX_BALANCES + 1)), secrets=self.secrets())
        self.refuses("Invalid password", "get-wallet-balances", "alice", "--wisp-ids", json.dumps([self.wisp]),
                     secrets=self.secrets("wrong"))
        # Without chain servers no balance is made up.
        os.environ["WISPS_ELECTRUM"] = ""
        blind = balances([self.wisp, other])["balances"]
        self.assertEqual([(b["success"], b["error"], "balance_sats" in b) for b in blind], [(False, wallet.NO_CHAIN, False)] * 2)

    def test_spends_signed_here_spend_the_chains_coins_and_are_valid(self):
        owner = dict(self.secrets(), owner_wif=wif(OWNER_SECRET))
        nft = cashaddr.encode("bitcoincash", cashaddr.TOKEN_P2PKH, keys.hash160(OWNER_PUB))
        self.db().execute("UPDATE wisps SET recipient_address = ? WHERE wisp_id = ?", (nft, self.wisp))
        self.db().commit()

        def approve_with_wif():
            return self.op("approve-wallet-tx", "--tx-id", self.propose("3000")["tx_id"], secrets=owner)["txid"]

        def approve_with_stored_key():
            return self.op("approve-wallet-tx-stored-key", "--tx-id", self.propose("4000")["tx_id"])["txid"]

        def whitelisted():
            self.op("update-whitelist", "--whitelist", json.dumps([OTHER_ADDRESS]))
            sent = self.propose("5000")
            self.assertEqual(sent["status"], "sent")
            return sent["txid"]

        def withdraw():
            return self.op("owner-withdraw", "--to-address", OTHER_ADDRESS, "--amount-satoshis", "6000",
                           secrets=owner)["txid"]

        unready = self.propose("4000")["tx_id"]
        self.refuses(wallet.NO_OWNER_KEY, "approve-wallet-tx-stored-key", "alice", "--wisp-id", self.wisp, "--tx-id",
                     unready, secrets=self.secrets())
        self.op("reject-wallet-tx", "--tx-id", unready)
        self.call("save-owner-key", "alice", "--nft-address", nft, secrets=owner)
        for spend, amount in ((approve_with_wif, 3000), (approve_with_stored_key, 4000), (whitelisted, 5000),
                              (withdraw, 6000)):
            with self.subTest(spend=spend.__name__):
                address = self.info()["wallet_address"]
                before = {(t, i) for t, i, _, _ in electrum.coins(address)}
                balance = self.info()["balance_sats"]
                txid = spend()
                hex_text = self.broadcasts()[-1]
                self.assertEqual(mint.txid(hex_text), txid)
                spent = {(i["outpointTransactionHash"].hex(), i["outpointIndex"]) for i in mint.decode(hex_text)["inputs"]}
                self.assertEqual(spent, before)  # the chain's own coins, all of them
                self.assertIn(libauth_verdict(hex_text), ("valid", None))
                self.assertEqual(self.info()["balance_sats"], balance - amount - SMALL_FEE)
                latest = self.history("--limit", "1")["transactions"][0]
                self.assertEqual((latest["txid"], latest["amount"], latest["counterparty"]),
                                 (txid, -amount, OTHER_ADDRESS))
        self.assertEqual(self.info()["pending_transactions"], [])
        swept = self.call("sweep-wisp-wallet", "alice", self.wisp, OTHER_ADDRESS, secrets=self.secrets())
        self.assertTrue(swept["success"], swept)
        self.assertIn(libauth_verdict(self.broadcasts()[-1]), ("valid", None))
        self.assertEqual(self.info()["balance_sats"], 0)
        self.assertEqual(self.call("sweep-wisp-wallet", "alice", self.wisp, OTHER_ADDRESS, secrets=self.secrets()),
                         {"success": False, "swept_sats": 0, "error": "Nothing to sweep"})

    def test_a_wallet_without_an_owner_is_swept_with_the_wisps_key(self):
        self.wisp = self.make_wisp()["wisp_id"]
        self.assertEqual(self.info()["balance_sats"], FUNDING)
        swept = self.call("sweep-wisp-wallet", "alice", self.wisp, OTHER_ADDRESS, secrets=self.secrets())
        self.assertEqual(swept["swept_sats"], FUNDING - SMALL_FEE)
        self.assertIn(libauth_verdict(self.broadcasts()[-1]), ("valid", None))

    def test_a_minted_wisps_wallet_is_spent_with_the_owner_key(self):
        prepared = self.call("prepare-wisp-mint", *self.creation_args(owner_pubkey=OWNER_PUB.hex(),
                                                                      user_address=OWNER_ADDRESS),
                             secrets=self.secrets())
        hex_text = mint.encode(revive(prepared["wc_transaction"])["transaction"])
        self.wisp = self.call("finalize-wisp-mint", "alice", "--pending-id", prepared["pending_id"], "--mint-txid",
                              mint.txid(hex_text), secrets=self.secrets())["wisp_id"]
        minted = self.db().execute("SELECT wallet_address FROM wisps WHERE wisp_id = ?", (self.wisp,)).fetchone()[0]
        self.assertEqual(self.info()["wallet_address"], minted)
        self.op("owner-withdraw", "--to-address", OTHER_ADDRESS, "--amount-satoshis", "7000",
                secrets=dict(self.secrets(), owner_wif=wif(OWNER_SECRET)))
        self.assertIn(libauth_verdict(self.broadcasts()[-1]), ("valid", None))
        self.assertEqual(self.info()["balance_sats"], FUNDING - 7000 - SMALL_FEE)
        # And through the owner's own wallet, which signs only its own coin.
        request = revive(self.op("prepare-owner-withdraw-wc", "--to-address", OTHER_ADDRESS, "--amount-satoshis",
                                 "8000", "--owner-address", OWNER_ADDRESS)["wc_transaction"])
        hex_text = owner_signs(request["transaction"], request["sourceOutputs"])
        self.assertIn(libauth_verdict(hex_text), ("valid", None))
        electrum.broadcast(hex_text)
        self.assertEqual(self.info()["balance_sats"], FUNDING - 15000 - 2 * SMALL_FEE)

    def test_a_sweep_with_no_stored_owner_key_says_so_and_keeps_the_wisp(self):
        answer = self.call("sweep-wisp-wallet", "alice", self.wisp, OTHER_ADDRESS, secrets=self.secrets())
        self.assertFalse(answer["success"])
        self.assertIn("needs the owner key", answer["error"])
        deleted = self.call("delete-wisp", "alice", self.wisp, "--sweep-address", OTHER_ADDRESS, secrets=self.secrets())
        self.assertEqual(deleted["success"], False)
        self.assertIn("needs the owner key", deleted["error"])
        self.assertEqual(self.broadcasts(), [])
        self.assertEqual(self.info()["balance_sats"], FUNDING)  # the wisp and its wallet are still here

    def test_deleting_a_wisp_sweeps_its_wallet_first(self):
        self.wisp = self.make_wisp()["wisp_id"]
        self.assertEqual(self.info()["balance_sats"], FUNDING)
        deleted = self.call("delete-wisp", "alice", self.wisp, "--sweep-address", OTHER_ADDRESS, secrets=self.secrets())
        self.assertEqual((deleted["success"], deleted["swept_sats"]), (True, FUNDING - SMALL_FEE))
        self.assertIn(libauth_verdict(self.broadcasts()[-1]), ("valid", None))
        self.assertEqual(sum(c[2] for c in electrum.coins(OTHER_ADDRESS)), FUNDING - SMALL_FEE)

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
        self.assertEqual(self.info()["balance_sats"], start - 2000 - SMALL_FEE)
        for tx_id, message in ((first["tx_id"], "This transaction was rejected"),
                               (second["tx_id"], "This transaction was already approved")):
            self.refuses(message, "approve-wallet-tx", "alice", "--wisp-id", self.wisp, "--tx-id", tx_id,
                         secrets=owner)
        self.assertEqual(self.history()["transactions"][0]["amount"], -2000)
        self.assertEqual(len(self.broadcasts()), 1)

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
        self.refuses("Insufficient balance", "owner-withdraw", "alice", "--wisp-id", self.wisp, "--to-address",
                     OTHER_ADDRESS, "--amount-satoshis", str(FUNDING), secrets=dict(self.secrets(),
                                                                                   owner_wif=wif(OWNER_SECRET)))
        self.assertEqual(self.info(), before)
        self.assertEqual(self.broadcasts(), [])

    def test_an_owner_key_is_kept_only_for_the_address_it_controls(self):
        token_form = cashaddr.encode("bitcoincash", cashaddr.TOKEN_P2PKH, keys.hash160(OWNER_PUB))
        phrase_address = "bitcoincash:zqyx49mu0kkn9ftfj6hje6g2wfer34yfnqnpwfwhlf"  # the test phrase's first, token-aware
        phrase = " ".join(["abandon"] * 11 + ["about"])
        cases = [  # operation, address, secret, error (None: kept)
            ("save-owner-key", OWNER_ADDRESS, {"owner_wif": wif(OWNER_SECRET)}, None),
            ("save-owner-key", token_form, {"owner_wif": wif(OWNER_SECRET)}, None),
            ("save-owner-key", OTHER_ADDRESS, {"owner_wif": wif(OWNER_SECRET)},
             "This key does not control the owner address " + OTHER_ADDRESS + ": it gives the address " + OWNER_ADDRESS),
            ("save-owner-key", "bitcoincash:zqnft", {"owner_wif": wif(OWNER_SECRET)}, "does not control"),
            ("save-owner-key", OWNER_ADDRESS, {"owner_wif": "not a key"}, "Invalid WIF private key"),
            ("save-owner-key", OWNER_ADDRESS, {"owner_wif": wif(OWNER_SECRET)[:-1] + "x"}, "Invalid WIF private key"),
            ("import-seed-phrase", phrase_address, {"seed_phrase": "  " + phrase.upper() + " "}, None),
            ("import-seed-phrase", OWNER_ADDRESS, {"seed_phrase": phrase},
             "This seed phrase (its wallet's first receiving address) does not control the owner address "
             + OWNER_ADDRESS + ": it gives the address "
             + cashaddr.encode("bitcoincash", cashaddr.P2PKH, cashaddr.decode(phrase_address)[2])),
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

    def test_a_whitelist_holds_only_addresses(self):
        self.op("update-whitelist", "--whitelist", json.dumps([OTHER_ADDRESS]))
        self.assertEqual(self.call("get-wallet-security", "alice", secrets=self.secrets())["whitelists"],
                         {self.wisp: [OTHER_ADDRESS]})
        self.assertEqual(self.propose()["status"], "pending")  # no stored owner key: the owner is asked
        for bad in ("[1]", "{}", "x", json.dumps(["bitcoincash:qqbad"])):
            with self.subTest(whitelist=bad):
                self.assertRaises(Exception, self.op, "update-whitelist", "--whitelist", bad)

    def test_a_spend_prepared_for_the_owners_wallet_spends_real_coins_and_is_recorded_once(self):
        balance = self.info()["balance_sats"]
        address = self.info()["wallet_address"]
        tx_id = self.propose("3000")["tx_id"]
        answer = self.op("prepare-approve-tx-wc", "--tx-id", tx_id, "--owner-address", OWNER_ADDRESS)
        self.assertEqual(self.info()["pending_transactions"][0]["status"], "signing")
        request = revive(answer["wc_transaction"])
        tx = request["transaction"]
        owner_coin = electrum.coins(OWNER_ADDRESS)[0]  # the chain funded the owner's address too
        self.assertEqual([(i["outpointTransactionHash"].hex(), i["outpointIndex"]) for i in tx["inputs"]],
                         [(t, i) for t, i, _, _ in electrum.coins(address)] + [owner_coin[:2]])
        self.assertEqual(tx["inputs"][1]["unlockingBytecode"], b"")  # left for the owner's wallet
        self.assertEqual([(o["lockingBytecode"], o["valueSatoshis"]) for o in tx["outputs"]], [
            (mint.p2pkh_locking(cashaddr.decode(OTHER_ADDRESS)[2]), 3000),
            (mint.address_locking(address), balance - 3000 - SMALL_FEE),
            (mint.p2pkh_locking(cashaddr.decode(OWNER_ADDRESS)[2]), owner_coin[2])])
        self.assertEqual([s["valueSatoshis"] for s in request["sourceOutputs"]], [balance, owner_coin[2]])
        # The owner's wallet signs its coin; the page broadcasts that, then names it here.
        hex_text = owner_signs(tx, request["sourceOutputs"])
        self.assertIn(libauth_verdict(hex_text), ("valid", None))
        self.assertEqual(electrum.broadcast(hex_text), mint.txid(hex_text))
        self.assertEqual(self.info()["balance_sats"], balance - 3000 - SMALL_FEE)
        learnt = self.history()["transactions"][0]  # the chain's view, before it is named
        self.assertEqual((learnt["txid"], learnt["amount"], learnt["tx_type"]), (mint.txid(hex_text), -3000, "withdrawal"))
        record = ("record-wallet-broadcast", "--txid", mint.txid(hex_text), "--to-address", OTHER_ADDRESS,
                  "--amount-satoshis", "3000", "--memo", "lunch")
        self.assertFalse(self.op(*record)["already_recorded"])
        self.assertTrue(self.op(*record)["already_recorded"])
        self.assertEqual(self.info()["pending_transactions"], [])
        self.refuses("This transaction was already approved", "prepare-approve-tx-wc", "alice", "--wisp-id",
                     self.wisp, "--tx-id", tx_id, "--owner-address", OWNER_ADDRESS, secrets=self.secrets())
        page = self.history()
        self.assertEqual([(t["tx_type"], t["amount"], t["fee"], t["memo"]) for t in page["transactions"]],
                         [("wisp_spend", -3000, chain_fee(hex_text), "lunch"), ("deposit", FUNDING, 0, None)])
        self.assertEqual(page["total_count"], 2)
        for bad in ("xyz", "ab" * 31):
            self.refuses("Invalid transaction id: expected 64 hexadecimal digits", "record-wallet-broadcast",
                         "alice", "--wisp-id", self.wisp, "--txid", bad, "--to-address", OTHER_ADDRESS,
                         "--amount-satoshis", "1", "--memo", "", secrets=self.secrets())
        self.refuses("The connected wallet does not hold this wisp's owner key", "prepare-owner-withdraw-wc", "alice",
                     "--wisp-id", self.wisp, "--to-address", OTHER_ADDRESS, "--amount-satoshis", "7000",
                     "--owner-address", OTHER_ADDRESS, secrets=self.secrets())
        too_much = self.op("prepare-owner-withdraw-wc", "--to-address", OTHER_ADDRESS, "--amount-satoshis",
                           str(balance), "--owner-address", OWNER_ADDRESS)
        self.assertEqual(too_much, {"success": False, "error": "Insufficient balance"})
        # An amount that needs both of the wallet's two coins spends both, each unlocked by the
        # owner's coin, and its fee covers the whole transaction (the chain refuses less).
        electrum.broadcast(mint.encode({"version": 2, "locktime": 0, "inputs": [
            {"outpointTransactionHash": b"\x07" * 32, "outpointIndex": 0, "unlockingBytecode": b"",
             "sequenceNumber": 0xFFFFFFFF}], "outputs": [{"lockingBytecode": mint.address_locking(address),
                                                          "valueSatoshis": 50_000}]}))
        nearly_all = self.info()["balance_sats"] - 2000
        request = revive(self.op("prepare-owner-withdraw-wc", "--to-address", OTHER_ADDRESS, "--amount-satoshis",
                                 str(nearly_all), "--owner-address", OWNER_ADDRESS)["wc_transaction"])
        self.assertEqual(len(request["transaction"]["inputs"]), 3)
        hex_text = owner_signs(request["transaction"], request["sourceOutputs"])
        self.assertIn(libauth_verdict(hex_text), ("valid", None))
        self.assertEqual(electrum.broadcast(hex_text), mint.txid(hex_text))
        self.assertEqual(sum(c[2] for c in electrum.coins(address)), 2000 - chain_fee(hex_text))
        # Recorded while no chain server answers: the fee is the transaction's own once the chain shows it.
        with mock.patch.dict(os.environ, {"WISPS_ELECTRUM": "ws://127.0.0.1:9"}):
            self.op("record-wallet-broadcast", "--txid", mint.txid(hex_text), "--to-address", OTHER_ADDRESS,
                    "--amount-satoshis", str(nearly_all), "--memo", "")
        newest = self.history()["transactions"][0]
        self.assertEqual((newest["txid"], newest["amount"], newest["fee"]),
                         (mint.txid(hex_text), -nearly_all, chain_fee(hex_text)))


    def test_an_approval_the_coins_cannot_pay_answers_why_and_stays_pending(self):
        from wisps_backend import storage
        balance = self.info()["balance_sats"]
        cases = (("dust", 1, "dust limit"), ("more than the balance", balance, "Insufficient balance"))
        for label, amount, reason in cases:
            with self.subTest(label):
                # Affordable when proposed, say, or kept from an older version's proposal.
                tx_id = "wtx_" + label.replace(" ", "_")
                conn = self.db()
                with storage.writing(conn):
                    storage.wallets.add_pending(conn, tx_id, self.wisp, OTHER_ADDRESS, amount, None, 1)
                answer = self.op("prepare-approve-tx-wc", "--tx-id", tx_id, "--owner-address", OWNER_ADDRESS)
                self.assertFalse(answer["success"])
                self.assertIn(reason, answer["error"])
                status = {p["tx_id"]: p["status"] for p in self.info()["pending_transactions"]}
                self.assertEqual(status[tx_id], "pending")

    def test_a_spend_for_the_owners_wallet_picks_coins_and_pays_for_its_signed_size(self):
        address = self.info()["wallet_address"]
        # Small coins beside the chain's first one: a spend needs the big one and some of these.
        for n in range(6):
            electrum.broadcast(mint.encode({"version": 2, "locktime": 0, "inputs": [
                {"outpointTransactionHash": bytes([0x30 + n]) * 32, "outpointIndex": 0, "unlockingBytecode": b"",
                 "sequenceNumber": 0xFFFFFFFF}], "outputs": [{"lockingBytecode": mint.address_locking(address),
                                                              "valueSatoshis": 3000}]}))
        for amount, covenant_coins in ((5000, 1), (FUNDING + 3000, 3)):
            with self.subTest(amount=amount):
                request = revive(self.op("prepare-owner-withdraw-wc", "--to-address", OTHER_ADDRESS,
                                         "--amount-satoshis", str(amount), "--owner-address",
                                         OWNER_ADDRESS)["wc_transaction"])
                self.assertEqual(len(request["transaction"]["inputs"]), covenant_coins + 1)
                self.assertEqual(request["transaction"]["outputs"][0]["valueSatoshis"], amount)
                signed = owner_signs(request["transaction"], request["sourceOutputs"])
                self.assertIn(libauth_verdict(signed), ("valid", None))
                # At least a satoshi a byte of what is broadcast, and not a great deal more than
                # that or the small spends' floor.
                self.assertGreaterEqual(fee_of(request), len(signed) // 2)
                self.assertLess(fee_of(request), max(len(signed) // 2 + 20, spending.MIN_FEE + 1))
        self.assertEqual(electrum.broadcast(signed), mint.txid(signed))
        for dust in ("1", "100", str(spending.DUST - 1)):
            with self.subTest(dust=dust):
                refused = self.op("prepare-owner-withdraw-wc", "--to-address", OTHER_ADDRESS,
                                  "--amount-satoshis", dust, "--owner-address", OWNER_ADDRESS)
                self.assertFalse(refused["success"])
                self.assertIn("dust limit", refused["error"])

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


class CoinsTest(ChainTest):
    """Wallets holding as many coins as a test gives them (the chain funds no address itself), and
    chain servers that misbehave."""

    chain_args = ("--fund-new-wallets", "0")

    def wallet_with(self, count, value, owner=False):
        self.wisp = self.make_wisp(**({"owner_pubkey": OWNER_PUB.hex()} if owner else {}))["wisp_id"]
        address = self.info()["wallet_address"]
        fund(address, [value] * count)
        return address

    def hostile(self):
        server = HostileChain(self.chain_url)
        self.addCleanup(server.close)
        os.environ["WISPS_ELECTRUM"] = server.url
        return server

    def test_every_coin_is_swept_in_standard_transactions(self):
        real = spending._hash256
        hashed = []
        for count, op in ((1, "sweep-wisp-wallet"), (3, "sweep-wisp-wallet"), (3, "delete-wisp"),
                          (50, "sweep-wisp-wallet"), (1000, "delete-wisp")):
            with self.subTest(count=count, op=op):
                address = self.wallet_with(count, 2000)
                before = len(self.broadcasts())
                hashed.clear()
                with mock.patch.object(spending, "_hash256", lambda data: hashed.append(len(data)) or real(data)):
                    if op == "delete-wisp":
                        answer = self.call(op, "alice", self.wisp, "--sweep-address", OTHER_ADDRESS,
                                           secrets=self.secrets())
                    else:
                        answer = self.call(op, "alice", self.wisp, OTHER_ADDRESS, secrets=self.secrets())
                self.assertTrue(answer["success"], answer)
                sent = self.broadcasts()[before:]
                # The chain took each one (it refuses a low fee, dust and more than the standard size).
                self.assertEqual(electrum.coins(address), [])
                self.assertEqual(answer["swept_sats"], count * 2000 - sum(chain_fee(h) for h in sent))
                self.assertEqual(len(sent) > 1, count == 1000)
                # Signing hashes what the inputs share once, not once per input.
                self.assertLess(sum(hashed), 1000 * count)

    def test_a_spend_takes_the_coins_it_needs_and_no_more(self):
        address = self.wallet_with(1000, 1000, owner=True)
        owner = dict(self.secrets(), owner_wif=wif(OWNER_SECRET))
        self.op("owner-withdraw", "--to-address", OTHER_ADDRESS, "--amount-satoshis", "5000", secrets=owner)
        tx = mint.decode(self.broadcasts()[-1])
        self.assertLess(len(tx["inputs"]), 10)
        self.assertEqual(len(electrum.coins(address)), 1000 - len(tx["inputs"]) + len(tx["outputs"]) - 1)
        self.assertEqual(sum(c[2] for c in electrum.coins(OTHER_ADDRESS)), 5000)
        # More than one standard transaction can pay: refused, saying how much can go at once.
        sent = len(self.broadcasts())
        with self.assertRaisesRegex(BackendError, r"at most (\d+) sats can be sent at once") as caught:
            self.op("owner-withdraw", "--to-address", OTHER_ADDRESS, "--amount-satoshis", "900000", secrets=owner)
        most = int(re.search(r"at most (\d+)", caught.exception.message).group(1))
        self.assertEqual(len(self.broadcasts()), sent)
        self.op("owner-withdraw", "--to-address", OTHER_ADDRESS, "--amount-satoshis", str(most), secrets=owner)
        self.assertEqual(sum(c[2] for c in electrum.coins(OTHER_ADDRESS)), 5000 + most)

    def test_a_spend_is_in_the_history_before_its_broadcast_and_settled_from_the_chain(self):
        address = self.wallet_with(2, 50_000, owner=True)
        owner = dict(self.secrets(), owner_wif=wif(OWNER_SECRET))

        def withdraw(amount):
            self.op("owner-withdraw", "--to-address", OTHER_ADDRESS, "--amount-satoshis", str(amount), secrets=owner)

        def entry(amount):
            return next((t for t in self.history()["transactions"] if t["amount"] == -amount), None)

        # A server that takes the spend and never answers: the outcome is unknown, not a failure,
        # and the history shows the spend, pending, with its fee.
        self.chain_mode("silent")
        with mock.patch.object(electrum, "SERVER_DEADLINE_S", 5):
            with self.assertRaisesRegex(BackendError, "did not confirm the spend"):
                withdraw(10_000)
            pending = entry(10_000)
        self.assertEqual((pending["is_confirmed"], pending["fee"] >= spending.MIN_FEE), (False, True))
        # Once the chain answers, the spend is sent again and settled.
        self.chain_mode("accept")
        entry(10_000)
        self.assertTrue(entry(10_000)["is_confirmed"])
        self.assertEqual(sum(c[2] for c in electrum.coins(OTHER_ADDRESS)), 10_000)
        # A spend the chain refuses leaves nothing in the history, at once or when sent again.
        self.chain_mode("bad-script")
        with self.assertRaisesRegex(BackendError, "The spend did not go out: the transaction was rejected"):
            withdraw(7000)
        self.assertIsNone(entry(7000))
        self.chain_mode("silent")
        with mock.patch.object(electrum, "SERVER_DEADLINE_S", 5):
            self.assertRaises(BackendError, withdraw, 8000)
            self.assertIsNotNone(entry(8000))
        self.chain_mode("bad-script")
        entry(8000)
        self.assertIsNone(entry(8000))
        self.assertEqual(sum(c[2] for c in electrum.coins(address)), 100_000 - 10_000 - pending["fee"])
        # An approval whose spend may be on the network is not approved a second time.
        tx_id = self.propose("4000")["tx_id"]
        self.chain_mode("silent")
        with mock.patch.object(electrum, "SERVER_DEADLINE_S", 5):
            self.assertRaises(BackendError, self.op, "approve-wallet-tx", "--tx-id", tx_id, secrets=owner)
        self.refuses("This transaction was already approved", "approve-wallet-tx", "alice", "--wisp-id", self.wisp,
                     "--tx-id", tx_id, secrets=owner)

    def test_a_lying_server_neither_plants_money_nor_doubles_coins(self):
        server = self.hostile()
        address = self.wallet_with(2, 50_000)
        # Each coin listed twice is one coin: counted once, and signed once into a sweep.
        server.behaviour = "duplicate"
        self.assertEqual(self.info()["balance_sats"], 100_000)
        # Another address's coins are refused.
        fund(OTHER_ADDRESS, [70_000])
        server.behaviour, server.foreign_address = "foreign", OTHER_ADDRESS
        refused = self.info()
        self.assertEqual(refused["success"], False)
        self.assertIn("not this wallet's", refused["error"])
        # A deposit the server makes up shows while it lists it, and goes once it does not.
        planted = mint.encode({"version": 2, "locktime": 0, "inputs": [
            {"outpointTransactionHash": b"\x09" * 32, "outpointIndex": 0, "unlockingBytecode": b"",
             "sequenceNumber": 0xFFFFFFFF}], "outputs": [{"lockingBytecode": mint.address_locking(address),
                                                          "valueSatoshis": 2_100_000_000_000}]})
        server.planted, server.behaviour = {mint.txid(planted): planted}, "plant"
        self.assertIn(mint.txid(planted), [t["txid"] for t in self.history()["transactions"]])
        server.behaviour = "honest"
        self.assertEqual([t["amount"] for t in self.history()["transactions"]], [100_000])
        server.behaviour = "duplicate"
        answer = self.call("sweep-wisp-wallet", "alice", self.wisp, OTHER_ADDRESS, secrets=self.secrets())
        self.assertEqual(answer["swept_sats"], 100_000 - chain_fee(self.broadcasts()[-1]))
        self.assertEqual(len(mint.decode(self.broadcasts()[-1])["inputs"]), 2)

    def test_a_wisp_is_kept_when_the_server_shows_no_coins_its_history_has(self):
        server = self.hostile()
        self.wallet_with(1, 50_000)
        self.history()  # the deposit is learnt, mined
        server.behaviour = "no-coins"
        deleted = self.call("delete-wisp", "alice", self.wisp, "--sweep-address", OTHER_ADDRESS, secrets=self.secrets())
        self.assertEqual(deleted["success"], False)
        self.assertIn("lists 0 sats in this wallet, but its history shows 50000 sats", deleted["error"])
        server.behaviour = "honest"
        self.assertEqual(self.info()["balance_sats"], 50_000)  # the wisp and its key are still here
        deleted = self.call("delete-wisp", "alice", self.wisp, "--sweep-address", OTHER_ADDRESS, secrets=self.secrets())
        self.assertEqual(deleted["success"], True)

    def test_a_server_that_never_finishes_fails_that_call_alone(self):
        server = self.hostile()
        address = self.wallet_with(1, 50_000)
        for behaviour in ("silent", "drip"):
            with self.subTest(behaviour=behaviour), mock.patch.object(electrum, "SERVER_DEADLINE_S", 4):
                server.behaviour = behaviour
                os.environ["WISPS_ELECTRUM"] = server.url
                with self.assertRaisesRegex(electrum.ChainError, "no answer within 4 s"):
                    electrum.coins(address)
                self.assertIn("No chain server answered", self.info()["error"])
                os.environ["WISPS_ELECTRUM"] = server.url + "," + self.chain_url
                self.assertEqual(self.info()["balance_sats"], 50_000)
