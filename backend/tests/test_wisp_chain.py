"""A minted wisp on the chain: publishing it, sending its NFT away (with a key, or prepared for
the owner's wallet and finalised once), restoring it elsewhere, and the scan that asks the chain
peers which wisps an address holds."""
import asyncio
import json
import os
import subprocess
import sys
import tempfile

import websockets

from .support import BackendTest
from .test_wallet import OTHER_ADDRESS, OWNER_ADDRESS, OWNER_PUB, OWNER_SECRET, revive, wif
from wisps_backend import cashaddr, keys, mint

BACKEND = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECIPIENT_PUB = keys.public_key(bytes.fromhex("33" * 32))
RECIPIENT = cashaddr.encode("bitcoincash", cashaddr.P2PKH, keys.hash160(RECIPIENT_PUB))


class WispChainTest(BackendTest):
    def setUp(self):
        super().setUp()
        store = tempfile.TemporaryDirectory()
        self.addCleanup(store.cleanup)
        self.env_var("WISPS_IPFS_STORE", store.name)
        self.env_var("WISPS_ELECTRUM", "")
        self.make_account()
        self.minted = self.mint()

    def env_var(self, name, value):
        old = os.environ.get(name)
        os.environ[name] = value
        self.addCleanup(lambda: os.environ.__setitem__(name, old) if old is not None else os.environ.pop(name, None))

    def mint(self, name="Ada", data_dir=None, user="alice"):
        prepared = self.call("prepare-wisp-mint", *self.creation_args(user, name=name, owner_pubkey=OWNER_PUB.hex(),
                                                                      user_address=OWNER_ADDRESS),
                             secrets=self.secrets(), data_dir=data_dir)
        tx = revive(prepared["wc_transaction"])["transaction"]
        hex_text = mint.encode(tx)
        self.call("finalize-wisp-mint", user, "--pending-id", prepared["pending_id"], "--mint-txid",
                  mint.txid(hex_text), secrets=self.secrets(), data_dir=data_dir)
        return {"wisp_id": prepared["wisp_id"], "category": prepared["category_id"], "hex": hex_text}

    def other_dir(self, user="alice"):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        from wisps_backend import storage
        self.addCleanup(storage.close, folder.name)
        self.make_account(user, data_dir=folder.name)
        return folder.name

    def wisps(self, data_dir=None):
        return [w["wisp_id"] for w in self.call("list-wisps", "alice", secrets=self.secrets(), data_dir=data_dir)]

    def test_a_published_wisp_is_restored_elsewhere_with_its_blocks(self):
        wisp = self.minted["wisp_id"]
        self.add_session_messages(wisp, ("hello", "hi"))
        self.call("anchor-session", "alice", wisp, secrets=self.secrets())
        synced = self.call("sync-to-chain", "alice", "--wisp-id", wisp, secrets=self.secrets())
        self.assertTrue(synced["success"], synced)
        self.assertGreaterEqual(synced["chain_length"], 2)
        self.assertRegex(synced["ipfs_cid"], r"^bafkrei[a-z2-7]{52}$")
        self.assertNotIn(self.PASSWORD, synced["encrypted_key"])

        elsewhere = self.other_dir()
        # Another account there, under another master password: the package stays shut.
        self.call("create-user-account", "bob", secrets=self.secrets("another password"), data_dir=elsewhere)
        self.refuses_in(elsewhere, "The master password does not open this wisp's package", "import-from-wallet",
                        "bob", "--category-id", self.minted["category"], password="another password")
        restored = self.call("import-from-wallet", "alice", "--category-id", self.minted["category"],
                             secrets=dict(self.secrets(), wallet_wif=""), data_dir=elsewhere)
        self.assertEqual((restored["success"], restored["wisp_id"], restored["wisp_name"]), (True, wisp, "Ada"))
        blocks = lambda d: [(b["block_type"], b["block_hash"]) for b in self.call(  # noqa: E731
            "get-wisp-blocks", "alice", wisp, "100", "0", secrets=self.secrets(), data_dir=d)["permanent_blocks"]]
        self.assertEqual(blocks(elsewhere), blocks(None))
        again = self.call("import-from-wallet", "alice", "--category-id", self.minted["category"],
                          secrets=dict(self.secrets(), wallet_wif=""), data_dir=elsewhere)
        self.assertEqual((again["success"], again["error"]), (False, "This wisp is already here"))

    def refuses_in(self, data_dir, message, name, *args, password):
        from wisps_backend.errors import BackendError
        with self.assertRaises(BackendError) as caught:
            self.call(name, *args, secrets=dict(self.secrets(password), wallet_wif=""), data_dir=data_dir)
        self.assertEqual(caught.exception.message, message)

    def test_import_refuses_what_it_cannot_trust(self):
        self.call("sync-to-chain", "alice", "--wisp-id", self.minted["wisp_id"], secrets=self.secrets())
        elsewhere = self.other_dir()
        importing = lambda category, key="": self.call(  # noqa: E731
            "import-from-wallet", "alice", "--category-id", category, secrets=dict(self.secrets(), wallet_wif=key),
            data_dir=elsewhere)
        self.assertEqual(importing("ab" * 32)["error"], "No published package was found for this wisp")
        self.assertEqual(importing("../" + self.minted["category"])["error"],
                         "No published package was found for this wisp")
        not_holder = wif(bytes.fromhex("44" * 32))
        self.assertEqual(importing(self.minted["category"], not_holder)["error"],
                         "The signing wallet does not hold this wisp's NFT")
        store = os.environ["WISPS_IPFS_STORE"]
        with open(os.path.join(store, "categories", self.minted["category"])) as f:
            cid = f.read()
        with open(os.path.join(store, cid), "rb+") as f:
            f.seek(40)
            f.write(b"#")
        self.refuses_in(elsewhere, "The wisp's published package is damaged", "import-from-wallet", "alice",
                        "--category-id", self.minted["category"], password=None)
        self.assertEqual(self.wisps(elsewhere), [])

    def test_sync_needs_a_minted_wisp(self):
        plain = self.make_wisp()["wisp_id"]
        self.refuses("This wisp has no NFT on the chain", "sync-to-chain", "alice", "--wisp-id", plain,
                     secrets=self.secrets())

    def test_a_transfer_prepared_for_the_wallet_moves_the_nft_and_is_finalised_once(self):
        wisp = self.minted["wisp_id"]
        prepare = lambda sender=OWNER_ADDRESS, pub=RECIPIENT_PUB.hex(): self.call(  # noqa: E731
            "prepare-transfer-wc", "alice", wisp, RECIPIENT, pub, sender, secrets=self.secrets())
        self.assertEqual(prepare(sender=OTHER_ADDRESS), {"success": False,
                                                         "error": "The signing wallet does not hold this wisp's NFT"})
        self.assertEqual(prepare(pub=OWNER_PUB.hex())["error"],
                         "The recipient public key does not belong to the recipient address")
        answer = prepare()
        self.assertTrue(answer["success"], answer)
        request = revive(answer["wc_transaction"])
        tx = request["transaction"]
        mint.decode(mint.encode(tx))  # a transaction the wallet can read back
        nft = tx["outputs"][0]
        self.assertEqual(nft["lockingBytecode"], mint.address_locking(RECIPIENT))
        self.assertEqual(nft["token"]["category"].hex(), self.minted["category"])
        self.assertEqual(tx["inputs"][1]["outpointTransactionHash"].hex(), mint.txid(self.minted["hex"]))
        self.assertEqual(request["sourceOutputs"][1]["token"]["category"].hex(), self.minted["category"])
        self.assertEqual(len(tx["outputs"]), 2)
        # Its fee covers it as the wallet sends it, signed, at a satoshi a byte.
        signed = dict(tx, inputs=[tx["inputs"][0], dict(tx["inputs"][1], unlockingBytecode=bytes(74 + 34))])
        fee = sum(s["valueSatoshis"] for s in request["sourceOutputs"]) - sum(o["valueSatoshis"] for o in tx["outputs"])
        self.assertGreaterEqual(fee, len(mint.encode(signed)) // 2)

        finalize = lambda txid: self.call("finalize-transfer-wc", "alice", answer["pending_transfer_id"],  # noqa: E731
                                          txid, secrets=self.secrets())
        self.refuses("Invalid transaction id: expected 64 hexadecimal digits", "finalize-transfer-wc", "alice",
                     answer["pending_transfer_id"], "nope", secrets=self.secrets())
        done = finalize("cd" * 32)
        self.assertEqual((done["success"], done["recipient_address"], done["local_deleted"]), (True, RECIPIENT, True))
        self.assertEqual(self.wisps(), [])
        self.assertEqual(finalize("cd" * 32), done)  # told twice, done once
        self.assertEqual(finalize("ef" * 32)["error"], "This transfer was already finalized with another transaction")
        self.assertEqual(self.call("finalize-transfer-wc", "alice", "../nope", "cd" * 32,
                                   secrets=self.secrets())["error"], "Pending transfer not found")

    def test_a_transfer_with_a_key_needs_the_holders_key(self):
        wisp = self.minted["wisp_id"]
        send = lambda key: self.call("transfer-wisp", "alice", "--wisp-id", wisp, "--recipient-address",  # noqa: E731
                                     RECIPIENT, "--recipient-public-key", RECIPIENT_PUB.hex(),
                                     secrets=dict(self.secrets(), wallet_wif=key))
        self.refuses("The signing wallet does not hold this wisp's NFT", "transfer-wisp", "alice", "--wisp-id", wisp, "--recipient-address", RECIPIENT,
                     "--recipient-public-key", RECIPIENT_PUB.hex(),
                     secrets=dict(self.secrets(), wallet_wif=wif(bytes.fromhex("44" * 32))))
        self.assertEqual(self.wisps(), [wisp])
        sent = send(wif(OWNER_SECRET))
        self.assertEqual((sent["success"], sent["recipient_address"], sent["local_deleted"]), (True, RECIPIENT, True))
        self.assertRegex(sent["transfer_txid"], r"^[0-9a-f]{64}$")
        self.assertEqual(self.wisps(), [])
        self.refuses("Wisp not found", "transfer-wisp", "alice", "--wisp-id", wisp, "--recipient-address", RECIPIENT,
                     "--recipient-public-key", RECIPIENT_PUB.hex(), secrets=dict(self.secrets(), wallet_wif=wif(OWNER_SECRET)))


class ScanTest(WispChainTest):
    """The same data, with the local chain peers named by the setting."""

    def setUp(self):
        super().setUp()
        self.peers = subprocess.Popen([sys.executable, "-m", "chain_peers", "--until-stdin-closes"], cwd=BACKEND,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_peers)
        _, self.ws, _ = self.peers.stdout.readline().split()
        os.environ["WISPS_ELECTRUM"] = self.ws

    def stop_peers(self):
        self.peers.stdin.close()
        self.peers.wait(timeout=30)
        self.peers.stdout.close()

    def broadcast(self, hex_text):
        async def run():
            async with websockets.connect(self.ws) as ws:
                await ws.send(json.dumps({"jsonrpc": "2.0", "id": 1, "method": "blockchain.transaction.broadcast",
                                          "params": [hex_text]}))
                return json.loads(await ws.recv())["result"]
        return asyncio.run(run())

    def scan(self, address, data_dir=None):
        self.env = dict(self.env, WISPS_DATA_DIR=data_dir or self.data_dir, WISPS_ELECTRUM=os.environ["WISPS_ELECTRUM"],
                        WISPS_IPFS_STORE=os.environ["WISPS_IPFS_STORE"])
        found = self.one_shot("scan-wallet", "_restore", "--wallet-address", address, stdin="")
        self.assertEqual(found.returncode, 0, found.stderr)
        return json.loads(found.stdout)

    def test_the_scan_finds_a_wisp_minted_from_another_data_folder(self):
        self.assertEqual(self.scan(OWNER_ADDRESS), {"success": True, "wisps": []})  # not broadcast yet
        self.assertEqual(self.broadcast(self.minted["hex"]), mint.txid(self.minted["hex"]))
        self.call("sync-to-chain", "alice", "--wisp-id", self.minted["wisp_id"], secrets=self.secrets())
        elsewhere = self.other_dir()
        [found] = self.scan(OWNER_ADDRESS, elsewhere)["wisps"]
        self.assertEqual((found["wisp_id"], found["wisp_name"], found["category_id"], found["chain_length"],
                          found["already_imported"]), (self.minted["wisp_id"], "Ada", self.minted["category"], 1, False))
        self.assertTrue(self.scan(OWNER_ADDRESS)["wisps"][0]["already_imported"])

        # Sent away with a key: the chain peers now list it under the recipient.
        sent = self.call("transfer-wisp", "alice", "--wisp-id", self.minted["wisp_id"], "--recipient-address",
                         RECIPIENT, "--recipient-public-key", RECIPIENT_PUB.hex(),
                         secrets=dict(self.secrets(), wallet_wif=wif(OWNER_SECRET)))
        self.assertTrue(sent["success"], sent)
        self.assertEqual(self.scan(OWNER_ADDRESS)["wisps"], [])
        self.assertEqual([w["wisp_id"] for w in self.scan(RECIPIENT)["wisps"]], [self.minted["wisp_id"]])

    def test_a_scan_without_an_answering_server_says_so(self):
        os.environ["WISPS_ELECTRUM"] = "ws://127.0.0.1:1"
        answer = self.scan(OWNER_ADDRESS)
        self.assertFalse(answer["success"])
        self.assertIn("No chain server answered", answer["error"])

    # The key and wallet transfers need the NFT's coin, which the peers know only once broadcast.
    def test_a_transfer_prepared_for_the_wallet_moves_the_nft_and_is_finalised_once(self):
        self.broadcast(self.minted["hex"])
        super().test_a_transfer_prepared_for_the_wallet_moves_the_nft_and_is_finalised_once()

    def test_a_transfer_with_a_key_needs_the_holders_key(self):
        self.broadcast(self.minted["hex"])
        super().test_a_transfer_with_a_key_needs_the_holders_key()
