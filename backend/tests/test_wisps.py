"""Wisps: listing, creation with its avatar choices, and the two steps of a mint."""
import json
import os
import re
import tempfile

from .records import problems_of
from .support import BackendTest
from wisps_backend import files, mint

ADDRESS = "bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2"  # key hash f5bf48b3...
OWNER = "02" + "ab" * 32
TXID = "cd" * 32


def revive(value):
    """The page's reading of a prepared transaction: the two text forms become bytes and ints."""
    if isinstance(value, dict):
        return {k: revive(v) for k, v in value.items()}
    if isinstance(value, list):
        return [revive(v) for v in value]
    if isinstance(value, str):
        match = re.fullmatch(r"<Uint8Array: 0x([0-9a-f]*)>", value)
        if match:
            return bytes.fromhex(match.group(1)[:len(match.group(1)) // 2 * 2])
        match = re.fullmatch(r"<bigint: (\d*)n>", value)
        if match:
            return int(match.group(1) or 0)
    return value


def decode_transaction(hex_text):
    """A plain reading of a transaction's wire form, token prefixes included."""
    data, pos = bytes.fromhex(hex_text), 0

    def take(n):
        nonlocal pos
        pos += n
        if pos > len(data):
            raise ValueError("truncated")
        return data[pos - n:pos]

    def varint():
        first = take(1)[0]
        return first if first < 0xFD else int.from_bytes(take({0xFD: 2, 0xFE: 4, 0xFF: 8}[first]), "little")

    tx = {"version": int.from_bytes(take(4), "little"), "inputs": [], "outputs": []}
    for _ in range(varint()):
        tx["inputs"].append({"outpointTransactionHash": take(32)[::-1], "outpointIndex": int.from_bytes(take(4), "little"),
                             "unlockingBytecode": take(varint()), "sequenceNumber": int.from_bytes(take(4), "little")})
    for _ in range(varint()):
        value, script = int.from_bytes(take(8), "little"), take(varint())
        output = {"valueSatoshis": value}
        if script[:1] == b"\xef":
            category, bits, rest = script[1:33][::-1], script[33], script[34:]
            token = {"category": category, "amount": 0}
            if bits & 0x20:
                token["nft"] = {"capability": ["none", "mutable", "minting"][bits & 0x0F], "commitment": b""}
            if bits & 0x40:
                length, rest = rest[0], rest[1:]
                token["nft"]["commitment"], rest = rest[:length], rest[length:]
            if bits & 0x10:
                token["amount"], rest = rest[0], rest[1:]
            output["token"], script = token, rest
        output["lockingBytecode"] = script
        tx["outputs"].append(output)
    tx["locktime"] = int.from_bytes(take(4), "little")
    if pos != len(data):
        raise ValueError("trailing bytes")
    return tx


class Creation(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def test_answers_a_full_wisp_record_and_lists_it(self):
        wisp = self.make_wisp()
        self.assertEqual(problems_of("Wisp", wisp), [])
        self.assertEqual(len(wisp), 48)  # every key of the record present, and nothing more
        self.assertRegex(wisp["wisp_id"], r"^[0-9a-f]{8}$")
        expected = {"name": "Ada", "genesis_prompt": "You are Ada, a careful helper.", "ai_provider": "openai",
                    "ai_model": "gpt-4o", "voice_model": "kokoro:af_heart", "favorite_color": "#00ff88",
                    "status": "active", "creator": "alice", "memory_blocks_count": 1, "mint_txid": None,
                    "avatar_local_path": None, "tts_enabled": True}
        self.assertEqual({k: wisp[k] for k in expected}, expected)
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [wisp])

    def test_lists_only_the_accounts_own_wisps_and_needs_its_password(self):
        self.make_account("bob")
        self.make_wisp("bob", name="Bobs")
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [])
        self.refuses("Invalid password", "list-wisps", "alice", secrets=self.secrets("wrong"))
        self.refuses("User not found", "list-wisps", "carol", secrets=self.secrets())

    def test_an_encrypted_genesis_is_sealed_at_rest(self):
        wisp = self.make_wisp(encrypt_genesis="true", genesis_prompt="the secret origin")
        self.assertEqual(wisp["genesis_prompt"], "the secret origin")
        stored = self.db().execute("SELECT encrypted, content FROM blocks WHERE wisp_id = ?", (wisp["wisp_id"],)).fetchone()
        self.assertEqual(stored["encrypted"], 1)
        self.assertNotIn("secret origin", stored["content"])
        self.assertEqual(set(json.loads(stored["content"])), {"ciphertext", "nonce", "tag"})

    def test_a_value_that_looks_like_a_flag_is_still_a_value(self):
        wisp = self.make_wisp(genesis_prompt="--name", name="--generate-avatar")
        self.assertEqual((wisp["genesis_prompt"], wisp["name"], wisp["avatar_local_path"]),
                         ("--name", "--generate-avatar", None))

    def test_refused_settings(self):
        cases = [
            ({"name": "  "}, "Wisp name is required"),
            ({"genesis_prompt": ""}, "Genesis prompt is required"),
            ({"ai_model": ""}, "AI model is required"),
            ({"encrypt_genesis": "yes"}, "Invalid value for --encrypt-genesis: expected true or false"),
            ({"favorite_color": "red; background:url(x)"}, "Invalid favorite color: use # and six hexadecimal digits"),
            ({"owner_pubkey": "04" + "ab" * 32},
             "Invalid owner public key: expected 66 hexadecimal digits starting 02 or 03"),
            ({"tail": ["--colour", "x"]}, "Unexpected argument: --colour"),
            ({"tail": ["--avatar-style"]}, "Missing value for --avatar-style"),
            ({"tail": ["--name", "again"]}, "Option given twice: --name"),
        ]
        for settings, message in cases:
            with self.subTest(settings=settings):
                self.refuses(message, "create-wisp", *self.creation_args(**settings), secrets=self.secrets())
        args = self.creation_args()
        del args[1:3]  # no --name
        self.refuses("Missing option: --name", "create-wisp", *args, secrets=self.secrets())
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [])


class Avatars(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()
        self._files = tempfile.TemporaryDirectory(dir=self.private_folder())
        self.addCleanup(self._files.cleanup)

    def file(self, name, data):
        path = os.path.join(self._files.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def wisps_folder(self):
        folder = os.path.join(self.data_dir, "users", "alice", "wisps")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_a_generated_avatar_is_a_png_in_the_wisps_folder(self):
        wisp = self.make_wisp(tail=["--generate-avatar", "--avatar-style", "cyberpunk"])
        path = wisp["avatar_local_path"]
        self.assertEqual(path, os.path.join(self.data_dir, "users", "alice", "wisps", wisp["wisp_id"], "avatar.png"))
        with open(path, "rb") as f:
            self.assertEqual(files.image_kind(f.read()), "png")

    def test_a_given_picture_is_copied(self):
        picture = files.draw_avatar(b"seed", "#123456")
        wisp = self.make_wisp(tail=["--avatar-file", self.file("cropped.png", picture)])
        with open(wisp["avatar_local_path"], "rb") as f:
            self.assertEqual(f.read(), picture)
        self.assertIsNone(self.make_wisp(tail=["--avatar-file", ""])["avatar_local_path"])  # empty: none

    def test_only_real_pictures_are_taken_and_nothing_is_left_behind(self):
        picture = self.file("real.png", files.draw_avatar(b"seed", "#123456"))
        link = os.path.join(self._files.name, "link.png")
        os.symlink(picture, link)
        cases = [
            (self.file("notes.png", b"ssh-rsa AAAA..."), "Avatar file is not a PNG, JPEG, GIF or WebP picture"),
            (os.path.join(self._files.name, "missing.png"), "Avatar file not found"),
            ("relative.png", "Avatar path must be an absolute file path"),
            (self._files.name, "Avatar path is not a regular file"),
            (link, "Cannot read avatar file: Too many levels of symbolic links"),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                self.refuses(message, "create-wisp", *self.creation_args(tail=["--avatar-file", path]),
                             secrets=self.secrets())
        self.assertEqual(self.wisps_folder(), [])
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [])


class Minting(BackendTest):
    def setUp(self):
        super().setUp()
        self.make_account()

    def prepare(self, user_id="alice", **settings):
        settings.setdefault("owner_pubkey", OWNER)
        settings.setdefault("user_address", ADDRESS)
        return self.call("prepare-wisp-mint", *self.creation_args(user_id, **settings), secrets=self.secrets())

    def finalize(self, pending_id, txid=TXID, user_id="alice"):
        return self.call("finalize-wisp-mint", user_id, "--pending-id", pending_id, "--mint-txid", txid,
                         secrets=self.secrets())

    def test_prepare_answers_a_signing_request_for_the_nft(self):
        prepared = self.prepare(name="Mina")
        self.assertEqual(problems_of("PrepareWispMintResponse", prepared), [])
        params = revive(json.loads(prepared["wc_transaction"]))
        self.assertEqual(set(params), {"transaction", "sourceOutputs", "broadcast", "userPrompt"})
        self.assertIs(params["broadcast"], False)
        tx, sources = params["transaction"], params["sourceOutputs"]
        category = bytes.fromhex(prepared["category_id"])

        # The genesis input spends output 0 of the transaction whose id becomes the category.
        self.assertEqual((tx["inputs"][0]["outpointIndex"], tx["inputs"][0]["outpointTransactionHash"]), (0, category))
        self.assertNotEqual(tx["inputs"][0]["unlockingBytecode"], b"")  # the prepared covenant input
        self.assertTrue(all(i["unlockingBytecode"] == b"" for i in tx["inputs"][1:]))  # for the wallet
        nft = tx["outputs"][0]
        self.assertEqual(nft["token"]["category"], category)
        self.assertEqual(nft["token"]["nft"], {"capability": "none", "commitment": bytes.fromhex(prepared["commitment"])})
        owner_lock = bytes.fromhex("76a914f5bf48b397dae70be82b3cca4793f8eb2b6cdac988ac")
        self.assertEqual([o["lockingBytecode"] for o in tx["outputs"]], [owner_lock, owner_lock])
        self.assertEqual(len(sources), len(tx["inputs"]))
        for source, spent in zip(sources, tx["inputs"]):
            self.assertEqual({k: source[k] for k in spent}, spent)
        fee = sum(s["valueSatoshis"] for s in sources) - sum(o["valueSatoshis"] for o in tx["outputs"])
        self.assertEqual(fee, mint.FEE)

        # The object is a real transaction: its wire form reads back to the same inputs and outputs.
        raw = mint.encode(mint.transaction(mint.identity(prepared["pending_id"], prepared["wisp_id"], OWNER, ADDRESS))[0])
        decoded = decode_transaction(raw)
        self.assertEqual(decoded["inputs"], tx["inputs"])
        self.assertEqual(decoded["outputs"], tx["outputs"])
        self.assertEqual((decoded["version"], decoded["locktime"]), (tx["version"], tx["locktime"]))

    def test_the_request_is_the_same_for_the_same_registration(self):
        prepared = self.prepare()
        again = mint.signing_request(mint.identity(prepared["pending_id"], prepared["wisp_id"], OWNER, ADDRESS), "Ada")
        self.assertEqual(again, prepared["wc_transaction"])
        other = self.prepare()
        self.assertNotEqual(other["category_id"], prepared["category_id"])
        self.assertNotEqual(other["wisp_id"], prepared["wisp_id"])

    def test_pending_registrations_are_listed_until_finalised(self):
        prepared = self.prepare(tail=["--generate-avatar"])
        [pending] = self.call("list-pending-registrations", "alice")
        self.assertEqual({k: pending[k] for k in ("pending_id", "wisp_id", "name", "category_id", "commitment")},
                         {"pending_id": prepared["pending_id"], "wisp_id": prepared["wisp_id"], "name": "Ada",
                          "category_id": prepared["category_id"], "commitment": prepared["commitment"]})
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [])

        wisp = self.finalize(prepared["pending_id"])
        self.assertEqual(problems_of("Wisp", wisp), [])
        expected = {"wisp_id": prepared["wisp_id"], "nft_category_id": prepared["category_id"],
                    "commitment": prepared["commitment"], "mint_txid": TXID, "home_blockchain": "bitcoincash",
                    "network": "mainnet", "wallet_owner_pubkey": OWNER,
                    "recipient_address": "bitcoincash:zr6m7j9njldwwzlg9v7v53unlr4jkmx6eycnjehshe",
                    "wallet_owner_q_address": ADDRESS}
        self.assertEqual({k: wisp[k] for k in expected}, expected)
        self.assertTrue(wisp["wallet_address"].startswith("bitcoincash:p"))
        self.assertTrue(os.path.isfile(wisp["avatar_local_path"]))
        self.assertEqual(self.call("list-pending-registrations", "alice"), [])
        self.assertEqual(self.call("list-wisps", "alice", secrets=self.secrets()), [wisp])

    def test_finalising_again_answers_the_same_wisp(self):
        prepared = self.prepare(encrypt_genesis="true")
        first = self.finalize(prepared["pending_id"])
        self.assertEqual(self.finalize(prepared["pending_id"], TXID.upper()), first)
        self.assertEqual(len(self.call("list-wisps", "alice", secrets=self.secrets())), 1)
        self.refuses("This registration was already finalized with another transaction", "finalize-wisp-mint",
                     "alice", "--pending-id", prepared["pending_id"], "--mint-txid", "ef" * 32, secrets=self.secrets())

    def test_refusals(self):
        prepared = self.prepare()
        self.make_account("bob")
        cases = [
            (["alice", "--pending-id", prepared["pending_id"], "--mint-txid", "xyz"],
             "Invalid mint transaction id: expected 64 hexadecimal digits"),
            (["alice", "--pending-id", "pending_0000000000000000", "--mint-txid", TXID], "Pending registration not found"),
            (["alice", "--pending-id", "../../x", "--mint-txid", TXID], "Pending registration not found"),
            (["bob", "--pending-id", prepared["pending_id"], "--mint-txid", TXID], "Pending registration not found"),
            (["alice", "--pending-id", prepared["pending_id"]], "Missing option: --mint-txid"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.refuses(message, "finalize-wisp-mint", *args, secrets=self.secrets())
        for settings, message in [
            ({"user_address": "bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg3"}, "Invalid wallet address"),
            ({"user_address": "bchtest:pr6m7j9njldwwzlg9v7v53unlr4jkmx6eyvwc0uz5t"},
             "The wallet address must be a pay-to-public-key-hash address"),
            ({"owner_pubkey": ""}, "Invalid owner public key: expected 66 hexadecimal digits starting 02 or 03"),
        ]:
            with self.subTest(settings=settings):
                self.refuses(message, "prepare-wisp-mint", *self.creation_args(
                    **dict({"owner_pubkey": OWNER, "user_address": ADDRESS}, **settings)), secrets=self.secrets())
        self.call("authenticate", "alice", secrets=self.secrets())  # bob was made after alice
        self.assertEqual(len(self.call("list-pending-registrations", "alice")), 1)
        self.refuses("User not found", "list-pending-registrations", "carol")


class WireForms(BackendTest):
    """Known encodings of the address and token formats."""

    def test_addresses(self):
        from wisps_backend import cashaddr
        key_hash = bytes.fromhex("f5bf48b397dae70be82b3cca4793f8eb2b6cdac9")
        for prefix, kind, address in [
            ("bitcoincash", cashaddr.P2PKH, "bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2"),
            ("bchtest", cashaddr.P2SH, "bchtest:pr6m7j9njldwwzlg9v7v53unlr4jkmx6eyvwc0uz5t"),
        ]:
            self.assertEqual(cashaddr.encode(prefix, kind, key_hash), address)
            self.assertEqual(cashaddr.decode(address), (prefix, kind, key_hash))
        self.assertEqual(cashaddr.decode("qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2".upper())[2], key_hash)
        for bad in ["bitcoincash:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg3", "bitcoincash:Qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2",
                    "other:qr6m7j9njldwwzlg9v7v53unlr4jkmx6eylep8ekg2", "bitcoincash:qb", ""]:
            with self.subTest(address=bad), self.assertRaisesRegex(Exception, "Invalid wallet address"):
                cashaddr.decode(bad)

    def test_token_prefixes(self):
        category = bytes.fromhex("1234" + "00" * 28 + "4321")
        cases = [
            ({"amount": 1, "category": bytes.fromhex("aa" * 32)}, "ef" + "aa" * 32 + "1001"),
            ({"amount": 1, "category": category}, "ef2143" + "00" * 28 + "34121001"),
            ({"amount": 0, "category": bytes.fromhex("bb" * 32), "nft": {"capability": "none", "commitment": b""}},
             "ef" + "bb" * 32 + "20"),
            ({"amount": 0, "category": bytes.fromhex("bb" * 32), "nft": {"capability": "none", "commitment": b"\xcc"}},
             "ef" + "bb" * 32 + "6001cc"),
        ]
        for token, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(mint._token_prefix(token).hex(), expected)
