"""Two owners' wisps meeting through a local hub: logging in with the identity key, presence,
an introduction sent, accepted and seen as a connection on both sides, and a peer-to-peer
conversation whose blocks are checked before they are recorded."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.request
from unittest import mock

from .support import BackendTest
from .test_wallet import OWNER_ADDRESS, OWNER_PUB, revive
from wisps_backend import account, keys, mint, signing, storage
from wisps_backend.state import State

BACKEND = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def post(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, json.loads(answer.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read())


class DrippingHub:
    """A hub that takes every request and answers one byte at a time, never finishing: in its
    status line (`where` "head") or in a body it announced as long (`where` "body")."""

    def __init__(self, test, where):
        self.where = where
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.stop = threading.Event()
        test.addCleanup(self.close)
        threading.Thread(target=self._serve, daemon=True).start()
        self.url = "http://127.0.0.1:%d" % self.server.getsockname()[1]

    def close(self):
        self.stop.set()
        self.server.close()

    def _serve(self):
        while not self.stop.is_set():
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._drip, args=(conn,), daemon=True).start()

    def _drip(self, conn):
        with conn:
            text = b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" if self.where == "body" else b""
            try:
                conn.sendall(text)
                while not self.stop.wait(0.1):
                    conn.sendall(b"H" if self.where == "head" else b" ")
            except OSError:
                return


class SocialTest(BackendTest):
    def setUp(self):
        super().setUp()
        self.hub = subprocess.Popen([sys.executable, "-m", "hub_stand_in", "--until-stdin-closes"], cwd=BACKEND,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self._stop_hub)
        ready = self.hub.stdout.readline().split()
        self.assertEqual(ready[0], "READY")
        self.http = ready[1]
        os.environ["WISPS_HUB"] = self.http  # put back by the base class
        self.make_account("alice")
        self.ada = self.mint("alice", "Ada")
        bob_dir = tempfile.TemporaryDirectory()
        self.addCleanup(bob_dir.cleanup)
        self.bob_dir = bob_dir.name
        self.addCleanup(storage.close, self.bob_dir)
        self.make_account("bob", data_dir=self.bob_dir)
        self.bea = self.mint("bob", "Bea", self.bob_dir)

    def _stop_hub(self):
        self.hub.stdin.close()
        self.hub.wait(timeout=10)
        self.hub.stdout.close()

    def mint(self, user, name, data_dir=None, tail=()):
        prepared = self.call("prepare-wisp-mint", *self.creation_args(user, name=name, owner_pubkey=OWNER_PUB.hex(),
                                                                      user_address=OWNER_ADDRESS, tail=list(tail)),
                             secrets=self.secrets(), data_dir=data_dir)
        hex_text = mint.encode(revive(prepared["wc_transaction"])["transaction"])
        wisp = self.call("finalize-wisp-mint", user, "--pending-id", prepared["pending_id"], "--mint-txid",
                         mint.txid(hex_text), secrets=self.secrets(), data_dir=data_dir)
        return wisp

    def as_bob(self, name, *args):
        self.call("authenticate", "bob", secrets=self.secrets(), data_dir=self.bob_dir)
        return self.call(name, *args, secrets=self.secrets(), data_dir=self.bob_dir)

    def as_alice(self, name, *args):
        self.call("authenticate", "alice", secrets=self.secrets())
        return self.call(name, *args, secrets=self.secrets())

    def connect(self):
        # Bea shows herself on the network first (her owner's Connect view does this when it polls).
        self.assertTrue(self.as_bob("authenticate-nft", "bob", self.bea["wisp_id"])["authenticated"])
        sent = self.as_alice("send-introduction", "alice", self.ada["wisp_id"], self.bea["commitment"], "-- hi Bea")
        self.assertTrue(sent["success"], sent)
        pending = self.as_bob("get-pending-introductions", "bob", self.bea["wisp_id"])["pending"]
        self.assertEqual([(p["relay_id"], p["from_commitment"], p["from_name"]) for p in pending],
                         [(sent["relay_id"], self.ada["commitment"], "Ada")])
        accepted = self.as_bob("accept-introduction", "bob", self.bea["wisp_id"], sent["relay_id"])
        self.assertEqual(accepted, {"success": True, "from_name": "Ada", "from_commitment": self.ada["commitment"]})
        # Alice learns of the acceptance with her next look at the hub.
        self.assertTrue(self.as_alice("get-pending-introductions", "alice", self.ada["wisp_id"])["success"])

    def session(self, user, wisp, remote):
        call = self.as_alice if user == "alice" else self.as_bob
        made = call("create-p2p-session", user, wisp["wisp_id"], "--local-wisp-ids", wisp["wisp_id"],
                    "--remote-commitments", remote["commitment"], "--topic", "")
        self.assertTrue(made["success"], made)
        remote_text = json.dumps([{"commitment": remote["commitment"], "name": remote["name"], "public_key": None}])
        return made["session_id"], remote_text

    def signed_block(self, session_id, wisp, text, user="alice", data_dir=None, secret_override=None):
        content = {"role": "assistant", "content": text}
        digest = signing.content_hash(content)
        signed = self.call("sign-hub-message", user, wisp["wisp_id"], "--purpose", "block", "--message", digest,
                           secrets=self.secrets(), data_dir=data_dir)
        block = {"session_id": session_id, "creator_commitment": signed["commitment"], "block_type": "MESSAGE",
                 "content": content, "content_hash": digest, "creator_signature": signed["signature"],
                 "timestamp": 1700000000}
        return block

    def test_an_introduction_makes_a_connection_on_both_sides(self):
        # Listed on the hub when minted, both show as online from then on.
        self.state.hub_listings.wait_idle()
        online = self.as_alice("get-online-wisps", "alice")
        self.assertEqual((sorted(online["online"]), online["count"]), (sorted([self.ada["commitment"], self.bea["commitment"]]), 2))
        self.connect()
        for who, wisp, other in (("alice", self.ada, self.bea), ("bob", self.bea, self.ada)):
            call = self.as_alice if who == "alice" else self.as_bob
            found = call("get-connections", who, wisp["wisp_id"])["connections"]
            self.assertEqual([(c["commitment"], c["name"]) for c in found], [(other["commitment"], other["name"])])
        self.assertEqual(sorted(self.as_alice("get-online-wisps", "alice")["online"]),
                         sorted([self.ada["commitment"], self.bea["commitment"]]))
        # Answered once: a second accept is refused by the hub, and nothing is listed any more.
        self.assertFalse(self.as_bob("get-pending-introductions", "bob", self.bea["wisp_id"])["pending"])
        # The registry names each wisp's owner as its creator.
        with urllib.request.urlopen(self.http + "/.well-known/bitcoin-cash-metadata-registry.json", timeout=30) as r:
            identities = json.load(r)["identities"]
        types = next(iter(next(iter(identities.values())).values()))["nfts"]["parse"]["types"]
        self.assertEqual({t["name"]: t["extensions"]["attributes"] for t in types.values()},
                         {"Ada": [{"trait_type": "Creator", "value": "alice"}],
                          "Bea": [{"trait_type": "Creator", "value": "bob"}]})

    def registry_types(self, hub=None):
        """The registry's entries by name: their creator attributes and icon."""
        self.state.hub_listings.wait_idle()
        with urllib.request.urlopen((hub or self.http) + "/.well-known/bitcoin-cash-metadata-registry.json", timeout=30) as r:
            identities = json.load(r)["identities"]
        types = next(iter(next(iter(identities.values())).values()))["nfts"]["parse"]["types"]
        return {t["name"]: (t.get("extensions"), t.get("uris")) for t in types.values()}

    def test_a_wisp_is_listed_with_its_owner_and_avatar_once_minted_and_at_each_sign_in(self):
        from .test_backups import JWT, start_ipfs_node
        from wisps_backend import cid
        creator = lambda owner: {"attributes": [{"trait_type": "Creator", "value": owner}]}  # noqa: E731
        # Minted, and nobody has opened Connect yet: already listed, with its owner.
        self.assertEqual(self.registry_types(), {"Ada": (creator("alice"), None), "Bea": (creator("bob"), None)})

        # With a Pinata key, a minted wisp's avatar is pinned, kept with it and listed as its icon.
        base = start_ipfs_node(self)
        os.environ["WISPS_PINATA_API"] = os.environ["WISPS_IPFS_GATEWAY"] = base
        self.call("save-api-key", "alice", "pinata_jwt", secrets=dict(self.secrets(), api_key=JWT))
        pic = self.mint("alice", "Pic", tail=["--generate-avatar"])
        self.assertEqual(self.registry_types()["Pic"][1]["icon"][:7], "ipfs://")
        kept = self.record("alice", pic["wisp_id"])
        with open(kept["avatar_local_path"], "rb") as f:
            picture = f.read()
        self.assertEqual(kept["avatar_ipfs_cid"], cid.of(picture))
        self.assertEqual(self.registry_types()["Pic"], (creator("alice"), {"icon": "ipfs://" + cid.of(picture)}))
        # A new picture drops the old CID: it no longer names the avatar (until pinned again).
        new_picture = os.path.join(self.private_folder(), "new.png")
        with open(new_picture, "wb") as f:
            f.write(picture)
        self.assertTrue(self.call("update-wisp-avatar", "alice", pic["wisp_id"], new_picture)["success"])
        self.assertIsNone(self.record("alice", pic["wisp_id"])["avatar_ipfs_cid"])

        # A hub that knows nobody (restarted, say) lists the owner's minted wisps at the owner's next sign-in.
        fresh = subprocess.Popen([sys.executable, "-m", "hub_stand_in", "--until-stdin-closes"], cwd=BACKEND,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (fresh.stdin.close(), fresh.wait(timeout=10), fresh.stdout.close()))
        os.environ["WISPS_HUB"] = fresh.stdout.readline().split()[1]
        self.assertTrue(self.call("authenticate", "alice", secrets=self.secrets())["success"])
        listed = self.registry_types(os.environ["WISPS_HUB"])
        self.assertEqual(sorted(listed), ["Ada", "Pic"])
        self.assertEqual(listed["Pic"][1], {"icon": "ipfs://" + cid.of(picture)})
        self.assertEqual(self.record("alice", pic["wisp_id"])["avatar_ipfs_cid"], cid.of(picture))

    def record(self, user, wisp_id):
        return [w for w in self.call("list-wisps", user, secrets=self.secrets()) if w["wisp_id"] == wisp_id][0]

    def test_a_hub_that_never_answers_does_not_hold_up_sign_in(self):
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(8)  # takes connections and never answers them
        self.addCleanup(silent.close)
        os.environ["WISPS_HUB"] = "http://127.0.0.1:%d" % silent.getsockname()[1]
        self.assertTrue(self.call("authenticate", "alice", secrets=self.secrets())["success"])
        self.assertFalse(self.state.hub_listings.wait_idle(0))  # the listing is still waiting for the hub
        silent.close()
        self.assertTrue(self.state.hub_listings.wait_idle(60))

    def test_introductions_refused(self):
        self.as_bob("authenticate-nft", "bob", self.bea["wisp_id"])
        cases = [
            (("alice", self.ada["wisp_id"], "not-hex", "hello"), "Invalid to_commitment"),
            (("alice", self.ada["wisp_id"], "ab" * 20, "hello"), "Hub refused the request: Unknown wisp"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                try:
                    answer = self.as_alice("send-introduction", *args)
                    self.assertEqual(answer.get("error"), error)
                except Exception as e:  # a refusal before the hub is asked
                    self.assertEqual(str(e), error)
        unminted = self.make_wisp("alice", name="Nim")
        answer = self.as_alice("send-introduction", "alice", unminted["wisp_id"], self.bea["commitment"], "hi")
        self.assertEqual(answer["error"], "This wisp must be minted as an NFT before it can join the network")
        rejected = self.as_bob("reject-introduction", "bob", self.bea["wisp_id"], "relay_0000000000000000")
        self.assertEqual(rejected, {"success": False, "error": "Hub refused the request: Introduction not found"})

    def test_a_conversation_records_each_checked_block_once(self):
        self.connect()
        a_session, a_remote = self.session("alice", self.ada, self.bea)
        b_session, b_remote = self.session("bob", self.bea, self.ada)
        started = self.as_alice("start-p2p-conversation", "alice", "--local-wisp-ids", self.ada["wisp_id"],
                                "--remote-connections", a_remote, "--session-id", a_session, "--initial-prompt", "-x")
        self.assertEqual((started["response"]["speaker_id"], started["response"]["turn_number"]), (self.ada["wisp_id"], 1))
        # With its only local wisp having spoken last, the conversation waits for someone else.
        waiting = self.as_alice("continue-p2p-conversation", "alice", "--conversation-id", started["conversation_id"],
                                "--session-id", a_session, "--local-wisp-ids", self.ada["wisp_id"],
                                "--remote-connections", a_remote)
        self.assertEqual((waiting["success"], waiting.get("waiting"), "response" in waiting), (True, True, False))

        b_started = self.as_bob("start-p2p-conversation", "bob", "--local-wisp-ids", self.bea["wisp_id"],
                                "--remote-connections", b_remote, "--session-id", b_session, "--initial-prompt", "hi")
        block = self.signed_block(a_session, self.ada, started["response"]["message"])
        status, posted = post(self.http + "/api/v2/conversation/sessions/%s/blocks" % a_session, block)
        self.assertEqual(status, 200, posted)
        block.update(block_number=posted["block_number"], creator_name="Ada")

        def inject(data, sender=self.ada["commitment"], remote=b_remote):
            return self.as_bob("inject-p2p-block", "bob", "--conversation-id", b_started["conversation_id"],
                               "--session-id", b_session, "--block-data", data, "--from-commitment", sender,
                               "--local-wisp-ids", self.bea["wisp_id"], "--remote-connections", remote)

        recorded = inject(json.dumps(block))
        self.assertTrue(recorded["success"], recorded)
        self.assertEqual((recorded["turn"]["speaker_id"], recorded["turn"]["speaker_name"]), (self.ada["commitment"], "Ada"))
        forged = dict(block, creator_signature=block["creator_signature"][:-2] + ("00" if block["creator_signature"][-2:] != "00" else "11"))
        other_text = dict(block, content={"role": "assistant", "content": "changed"})
        # (r, N - s) verifies in plain ECDSA: a hub could pass it off as another block.
        sig = block["creator_signature"]
        twin = dict(block, creator_signature=sig[:64] + "%064x" % (keys.N - int(sig[64:], 16)), block_hash="ee" * 32)
        replayed = dict(block, block_hash="ff" * 32, block_number=99, creator_name="You")
        cases = [
            ("the same block again", json.dumps(block), self.ada["commitment"], b_remote, "Block already recorded"),
            ("the same block replayed under another hash, number and name", json.dumps(replayed),
             self.ada["commitment"], b_remote, "Block already recorded"),
            ("the other form of its signature", json.dumps(twin), self.ada["commitment"], b_remote,
             "Block signature does not verify"),
            ("a forged signature", json.dumps(forged), self.ada["commitment"], b_remote, "Block signature does not verify"),
            ("content that is not what was hashed", json.dumps(other_text), self.ada["commitment"], b_remote,
             "Block content does not match its hash"),
            ("a sender that is not in the conversation", json.dumps(block), self.ada["commitment"], "[]",
             "Block from a wisp that is not part of this conversation"),
            ("a sender that is not the block's creator", json.dumps(block), "ab" * 16, b_remote,
             "The block's creator is not its sender"),
        ]
        for what, data, sender, remote, error in cases:
            with self.subTest(what):
                self.assertEqual(inject(data, sender, remote)["error"], error)
        for data, error in (("not json", "Invalid block: not JSON"), ("[1]", "Invalid block: not an object")):
            with self.subTest(data):
                with self.assertRaises(Exception) as caught:
                    inject(data)
                self.assertEqual(str(caught.exception), error)
        # Now Bea has something new to answer.
        answered = self.as_bob("continue-p2p-conversation", "bob", "--conversation-id", b_started["conversation_id"],
                               "--session-id", b_session, "--local-wisp-ids", self.bea["wisp_id"],
                               "--remote-connections", b_remote)
        self.assertEqual(answered["response"]["speaker_id"], self.bea["wisp_id"])

    def test_stand_in_answers_to_like_words_differ(self):
        # The peer records a block once by its sender and text: two stand-in answers that read the
        # same would leave the second unseen on the other side.
        self.connect()
        a_session, a_remote = self.session("alice", self.ada, self.bea)
        conversation = ("--session-id", a_session, "--local-wisp-ids", self.ada["wisp_id"], "--remote-connections", a_remote)
        started = self.as_alice("start-p2p-conversation", "alice", *conversation, "--initial-prompt", "hi")
        answers = [started["response"]["message"]]
        for _ in range(2):
            sent = self.as_alice("send-p2p-user-message", "alice", "--conversation-id", started["conversation_id"],
                                 *conversation, "--message", "hi")
            self.assertTrue(sent["success"], sent)
            answers.append(sent["wisp_response"]["message"])
        self.assertTrue(all("stand-in" in a for a in answers), answers)
        self.assertEqual(len(set(answers)), len(answers), answers)

    def test_the_hub_takes_only_signed_blocks_of_participants(self):
        self.connect()
        a_session, _ = self.session("alice", self.ada, self.bea)
        good = self.signed_block(a_session, self.ada, "hello")
        cases = [
            ("bad signature", dict(good, creator_signature="00" * 64), 403),
            ("hash of other content", dict(good, content_hash="00" * 32), 400),
            ("unknown session", dict(good), 404),
        ]
        for what, block, status in cases:
            with self.subTest(what):
                session = "sess_" + "0" * 16 if what == "unknown session" else a_session
                self.assertEqual(post(self.http + "/api/v2/conversation/sessions/%s/blocks" % session, block)[0], status)

    def test_signing_for_the_page(self):
        cases = [
            (("--purpose", "block", "--message", "xyz"), "Invalid content hash"),
            (("--purpose", "register", "--message", "a" * 64), "Unknown signing purpose"),
            (("--purpose", "hub-auth", "--message", "../x"), "Invalid session id"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                self.refuses(error, "sign-hub-message", "alice", self.ada["wisp_id"], *args, secrets=self.secrets())
        signed = self.call("sign-hub-message", "alice", self.ada["wisp_id"], "--purpose", "hub-auth", "--message",
                           "sess_0123456789abcdef", secrets=self.secrets())
        self.assertTrue(signing.verify(signed["public_key"], "hub-auth", "sess_0123456789abcdef", signed["signature"]))
        self.assertFalse(signing.verify(signed["public_key"], "block", "sess_0123456789abcdef", signed["signature"]))
        self.assertNotIn("secret", json.dumps(signed))

    def test_a_dripping_hub_fails_each_call_at_its_deadline(self):
        from ops import social
        with mock.patch.object(social, "HUB_DEADLINE_S", 1):
            for where in ("head", "body"):
                with self.subTest(where):
                    os.environ["WISPS_HUB"] = DrippingHub(self, where).url
                    self.assertEqual(self.call("get-online-wisps", "alice"),
                                     {"success": False, "error": "The network hub did not answer within 1 s"})
                    answer = self.as_alice("send-introduction", "alice", self.ada["wisp_id"], self.bea["commitment"], "hi")
                    self.assertEqual(answer["error"], "The network hub did not answer within 1 s")
            self.state.hub_listings.wait_idle()  # the sign-ins' listings meet the same hub

    def bob_link(self):
        """Bob's backend as a process of its own would hold it: his own state, signed in."""
        from ops import hub_link
        bob_state = State()
        acct = account.check_password(bob_state, storage.connection(self.bob_dir), "bob", self.PASSWORD)
        acct.hold()
        return hub_link.Link(bob_state, self.bob_dir, acct)

    def alice_link(self):
        from ops import hub_link
        acct = account.check_password(self.state, storage.connection(self.data_dir), "alice", self.PASSWORD)
        acct.hold()
        return hub_link.Link(self.state, self.data_dir, acct)

    def test_the_other_owner_answers_in_the_same_session_with_the_same_numbers(self):
        self.connect_without_looking()
        # Alice's app learns of the acceptance by itself, and her wisp stays present.
        self.alice_link().look()
        found = self.call("get-connections", "alice", self.ada["wisp_id"])["connections"]
        self.assertEqual([c["commitment"] for c in found], [self.bea["commitment"]])
        self.assertIn(self.ada["commitment"], self.call("get-online-wisps", "alice")["online"])

        session, remote = self.session("alice", self.ada, self.bea)
        conversation = ("--session-id", session, "--local-wisp-ids", self.ada["wisp_id"], "--remote-connections", remote)
        started = self.as_alice("start-p2p-conversation", "alice", *conversation, "--initial-prompt", "hello")
        sent = self.as_alice("send-p2p-user-message", "alice", "--conversation-id", started["conversation_id"],
                             *conversation, "--message", "and one more")
        bob = self.bob_link()
        bob.look()
        bob.answer()  # nothing posted yet: nothing to answer
        for turn in (started["response"], sent["wisp_response"]):
            block = dict(self.signed_block(session, self.ada, turn["message"]), turn_number=turn["turn_number"])
            self.assertEqual(post(self.http + "/api/v2/conversation/sessions/%s/blocks" % session, block)[0], 200)
        bob.answer()
        bob_conversation = storage.conversations.p2p_conversation_in_session(storage.connection(self.bob_dir), session, "bob")
        bob_turns = json.loads(bob_conversation["turns"])
        self.assertEqual([(t["speaker_id"], t["turn_number"]) for t in bob_turns],
                         [(self.ada["commitment"], 1), (self.ada["commitment"], 3), (self.bea["wisp_id"], 4)])
        # Bea's answer reaches the hub under her number, and Alice's side records it under the same.
        status, blocks = self.hub_blocks(session)
        self.assertEqual([(b["creator_commitment"], b["block_number"]) for b in blocks],
                         [(self.ada["commitment"], 1), (self.ada["commitment"], 3), (self.bea["commitment"], 4)])
        injected = self.as_alice("inject-p2p-block", "alice", "--conversation-id", started["conversation_id"],
                                 "--session-id", session, "--block-data", json.dumps(blocks[2]),
                                 "--from-commitment", self.bea["commitment"], "--local-wisp-ids", self.ada["wisp_id"],
                                 "--remote-connections", remote)
        self.assertEqual((injected["turn"]["turn_number"], injected["turn"]["message"]), (4, bob_turns[2]["message"]))
        # A round with nothing new posts nothing.
        bob.answer()
        self.assertEqual(len(self.hub_blocks(session)[1]), 3)

    def hub_blocks(self, session):
        token = self.state.hub_logins._items[self.ada["wisp_id"]][0]
        request = urllib.request.Request(self.http + "/api/v2/conversation/sessions/%s/blocks?after=0" % session,
                                         headers={"Authorization": "Bearer " + token})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return answer.status, json.loads(answer.read())["blocks"]

    def connect_without_looking(self):
        self.assertTrue(self.as_bob("authenticate-nft", "bob", self.bea["wisp_id"])["authenticated"])
        sent = self.as_alice("send-introduction", "alice", self.ada["wisp_id"], self.bea["commitment"], "hi Bea")
        self.assertTrue(self.as_bob("accept-introduction", "bob", self.bea["wisp_id"], sent["relay_id"])["success"])
        self.assertEqual(self.call("get-connections", "alice", self.ada["wisp_id"])["connections"], [])

    def test_the_link_runs_while_its_owner_is_signed_in(self):
        from ops import hub_link
        acct = account.check_password(self.state, storage.connection(self.data_dir), "alice", self.PASSWORD)
        acct.hold()
        with mock.patch.dict(os.environ, {"WISPS_HUB_LINK_SECONDS": "0.05"}):
            hub_link.keep(self.state, self.data_dir, acct)
        link = self.state.hub_link._items["link"]
        thread = link._thread
        self.assertTrue(thread.is_alive())
        self.call("forget-password")  # the app locked
        thread.join()
        self.assertIsNone(link._thread)
