"""The local chain peers: an Electrum server over WebSocket and an explorer push endpoint that
accept a broadcast, say it is already known, refuse a bad script or stay silent, as told."""
import asyncio
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

import websockets

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TX = "02000000" + "00" * 10


class ChainPeersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.log = os.path.join(self.tmp.name, "broadcasts.jsonl")
        self.mode_file = os.path.join(self.tmp.name, "mode")
        self.start()
        self.addCleanup(self.stop)  # whichever run is the last

    def start(self, *extra):
        argv = [sys.executable, "-m", "chain_peers", "--log", self.log, "--mode-file", self.mode_file,
                "--until-stdin-closes", *extra]
        self.proc = subprocess.Popen(argv, cwd=HERE, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        _, self.ws, self.push = self.proc.stdout.readline().split()

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)
        self.proc.stdout.close()

    def mode(self, mode):
        with open(self.mode_file, "w", encoding="utf-8") as f:
            f.write(mode)

    def electrum(self, hex_text, wait=True):
        async def run():
            async with websockets.connect(self.ws) as ws:
                await ws.send(json.dumps({"jsonrpc": "2.0", "method": "server.version", "params": ["Wisps", "1.4"],
                                          "id": 1}))
                json.loads(await ws.recv())
                await ws.send(json.dumps({"jsonrpc": "2.0", "method": "blockchain.transaction.broadcast",
                                          "params": [hex_text], "id": 2}))
                if not wait:
                    return None
                return json.loads(await ws.recv())
        return asyncio.run(run())

    def explorer(self, hex_text):
        request = urllib.request.Request(self.push, data=json.dumps({"data": hex_text}).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=30) as r:
                return r.status, json.loads(r.read())
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read())

    def test_answers_as_told_and_logs_every_broadcast(self):
        import hashlib
        txid = hashlib.sha256(hashlib.sha256(bytes.fromhex(TX)).digest()).digest()[::-1].hex()
        self.assertEqual(self.electrum(TX)["result"], txid)
        self.assertEqual(self.explorer(TX), (200, {"data": {"transaction_hash": txid}}))
        for mode, part in (("known", "txn-already-known"), ("bad-script", "mandatory-script-verify-flag-failed")):
            with self.subTest(mode=mode):
                self.mode(mode)
                self.assertIn(part, self.electrum(TX)["error"]["message"])
                status, body = self.explorer(TX)
                self.assertEqual(status, 400)
                self.assertIn(part, body["context"]["error"])
        self.mode("bad-id")
        self.assertEqual(self.electrum(TX)["result"], "not-a-txid")
        with open(self.log, encoding="utf-8") as f:
            self.assertEqual([json.loads(line)["peer"] for line in f],
                             ["electrum", "explorer", "electrum", "explorer", "electrum", "explorer", "electrum"])

    def test_a_silent_server_answers_the_version_but_not_the_broadcast(self):
        self.mode("silent")
        self.assertIsNone(self.electrum(TX, wait=False))
        self.assertEqual(self.explorer(TX)[0], 504)

    def rpc(self, method, *params):
        async def run():
            async with websockets.connect(self.ws) as ws:
                await ws.send(json.dumps({"jsonrpc": "2.0", "method": method, "params": list(params), "id": 1}))
                return json.loads(await ws.recv())
        return asyncio.run(run())

    def test_accepted_coins_are_listed_by_address_and_outlive_a_restart(self):
        from wisps_backend import mint
        address = "bitcoincash:qpf3yc929gveug5v2d7l5skg904zclqlf553j3sdf4"
        token = {"amount": 0, "category": bytes(range(32)), "nft": {"capability": "none", "commitment": b"\xab" * 20}}
        out = lambda value, tok=None: dict({"lockingBytecode": mint.address_locking(address),  # noqa: E731
                                            "valueSatoshis": value}, **({"token": tok} if tok else {}))
        funding = {"version": 2, "locktime": 0, "outputs": [out(5000)], "inputs": [
            {"outpointTransactionHash": b"\x01" * 32, "outpointIndex": 0, "unlockingBytecode": b"", "sequenceNumber": 0}]}
        first = mint.encode(funding)
        spend = dict(funding, outputs=[out(1000, token), out(3000)], inputs=[
            {"outpointTransactionHash": bytes.fromhex(mint.txid(first)), "outpointIndex": 0, "unlockingBytecode": b"",
             "sequenceNumber": 0}])
        ledger = os.path.join(self.tmp.name, "ledger.txt")
        self.stop()
        self.start("--ledger", ledger)
        self.electrum(first)
        self.electrum(spend_hex := mint.encode(spend))
        self.stop()
        self.start("--ledger", ledger)  # the same coins after a restart
        listed = lambda *f: self.rpc("blockchain.address.listunspent", address, *f)["result"]  # noqa: E731
        self.assertEqual([(c["tx_hash"], c["tx_pos"], c["value"]) for c in listed()],
                         [(mint.txid(spend_hex), 0, 1000), (mint.txid(spend_hex), 1, 3000)])  # the first coin is spent
        [nft] = listed("tokens_only")
        self.assertEqual(nft["token_data"], {"category": bytes(range(32)).hex(), "amount": "0",
                                             "nft": {"capability": "none", "commitment": "ab" * 20}})
        self.assertEqual([c["value"] for c in listed("exclude_tokens")], [3000])
        # The first coin again, to another output: a double spend is refused and changes nothing.
        again = mint.encode(dict(spend, outputs=[out(999)]))
        self.assertIn("txn-mempool-conflict", self.electrum(again)["error"]["message"])
        self.assertEqual(self.electrum(spend_hex)["result"], mint.txid(spend_hex))  # the same one again is fine
        self.assertEqual(len(listed()), 2)
        self.assertIn("error", self.rpc("blockchain.address.listunspent", "nope"))

    def test_a_new_address_is_funded_once_by_a_coinbase_of_the_chain(self):
        from wisps_backend import mint
        address = "bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2"
        other = "bitcoincash:qpm2qsznhks23z7629mms6s4cwef74vcwvy22gdx6a"
        listed = lambda a, *f: self.rpc("blockchain.address.listunspent", a, *f)["result"]  # noqa: E731
        self.assertEqual(listed(address, "tokens_only"), [])  # a token scan funds nothing
        [coin] = listed(address)
        self.assertEqual(coin["value"], 1_000_000)
        self.assertEqual(listed(address), [coin])  # once
        raw = self.rpc("blockchain.transaction.get", coin["tx_hash"])["result"]
        self.assertEqual(mint.txid(raw), coin["tx_hash"])
        self.assertEqual(mint.decode(raw)["inputs"][0]["outpointTransactionHash"], bytes(32))  # a coinbase
        self.assertEqual(self.rpc("blockchain.address.get_history", other)["result"][0]["height"], 2)
        self.assertEqual(self.rpc("blockchain.headers.subscribe")["result"]["height"], 2)
        self.assertIn("error", self.rpc("blockchain.transaction.get", "00" * 32))
        self.stop()
        self.start("--fund-new-wallets", "0")
        self.assertEqual(listed("bitcoincash:qr95sy3j9xwd2ap32xkykttr4cvcu7as4y0qverfuy"), [])

    def test_the_network_relay_rules_hold(self):
        from wisps_backend import mint
        address = "bitcoincash:qpf3yc929gveug5v2d7l5skg904zclqlf553j3sdf4"
        lock = mint.address_locking(address)

        def tx(inputs, outputs, unlocking=b""):
            return mint.encode({"version": 2, "locktime": 0, "outputs": outputs, "inputs": [
                {"outpointTransactionHash": h, "outpointIndex": n, "unlockingBytecode": unlocking,
                 "sequenceNumber": 0} for h, n in inputs]})

        # Coins whose origin the chain never saw are taken on trust: here two of 10,000 sats.
        funding = tx([(b"\x05" * 32, 0)], [{"lockingBytecode": lock, "valueSatoshis": 10_000}] * 2)
        self.assertIn("result", self.electrum(funding))
        first, second = (bytes.fromhex(mint.txid(funding)), 0), (bytes.fromhex(mint.txid(funding)), 1)
        pay = lambda *values: [{"lockingBytecode": lock, "valueSatoshis": v} for v in values]  # noqa: E731
        data = {"lockingBytecode": b"\x6a\x04wisp", "valueSatoshis": 0}  # a data carrier is not dust
        cases = [  # spend, the node's refusal (None: relayed)
            (tx([first], pay(9_990)), "min relay fee not met"),
            (tx([first], pay(9_000, 545)), "dust"),
            (tx([first], pay(10_001)), "bad-txns-in-belowout"),
            (tx([first], pay(1_000), unlocking=b"\x00" * 100_000), "tx-size"),
            (tx([first], pay(9_000) + [data]), None),
            (tx([first], pay(8_000)), "txn-mempool-conflict"),
            (tx([second], pay(10_000 - 84)), "min relay fee not met"),  # 85 bytes: one satoshi short
            (tx([second], pay(10_000 - 85)), None),
        ]
        for hex_text, refusal in cases:
            with self.subTest(refusal=refusal, size=len(hex_text) // 2):
                answer = self.electrum(hex_text)
                if refusal is None:
                    self.assertEqual(answer.get("result"), mint.txid(hex_text))
                else:
                    self.assertIn(refusal, answer["error"]["message"])
