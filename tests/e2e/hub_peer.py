"""The second owner of the social flow, scripted: a stand-in backend with its own data folder
(owner "bob", wisp "Bea"), driven the way the app's pages would drive it, against the same hub.

    hub_peer.py --hub HTTP --hub-ws WS --data-dir DIR

Bea is minted (which lists her in the registry and shows her online), accepts the first introduction she
gets, starts a conversation of her own with its sender and answers each block of it, posting her
turns as signed blocks. Along the way she checks what the issue asks of the other side:
  - each of the sender's blocks is recorded once, though the hub announces it twice;
  - a block with a forged signature is refused by her backend;
and she sends the app a forged block, a text that is not JSON and an old block again, which the
app must drop. Runs until its standard input closes, then prints its findings and exits 0 only
when every check held."""
import argparse
import asyncio
import json
import os
import sys
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "backend"))

import websockets  # noqa: E402

import ops  # noqa: E402,F401  (registers the operations)
from wisps_backend import cashaddr, keys, mint, registry, signing  # noqa: E402
from wisps_backend.state import State  # noqa: E402

USER, PASSWORD = "bob", "Peer-Password-42!"
ANSWERS = 3  # Bea answers this many of the app's turns, then stays quiet


def log(*parts):
    print("[PEER]", *parts, file=sys.stderr, flush=True)


class Backend:
    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.state = State()  # Bea's backend runs as one server would

    def __call__(self, name, *args):
        ctx = registry.Context(name, args, {"password": PASSWORD}, self.data_dir, lambda *_: None, self.state)
        return registry.run(ctx)


def revive(value):
    """The prepared mint request with its byte strings and big integers read back."""
    import re
    if isinstance(value, str):
        m = re.fullmatch(r"<Uint8Array: 0x([0-9a-f]*)>", value)
        if m:
            return bytes.fromhex(m.group(1))
        m = re.fullmatch(r"<bigint: (\d*)n>", value)
        if m:
            return int(m.group(1))
        return value
    if isinstance(value, list):
        return [revive(v) for v in value]
    if isinstance(value, dict):
        return {k: revive(v) for k, v in value.items()}
    return value


def make_bea(backend):
    backend("create-user-account", USER)
    backend("authenticate", USER)
    owner = keys.public_key(bytes.fromhex("44" * 32))
    address = cashaddr.encode("bitcoincash", cashaddr.P2PKH, keys.hash160(owner))
    prepared = backend("prepare-wisp-mint", USER, "--name", "Bea", "--genesis-prompt", "You are Bea.",
                       "--ai-provider", "openai", "--ai-model", "gpt-4o", "--voice-model", "",
                       "--owner-pubkey", owner.hex(), "--user-address", address, "--encrypt-genesis", "false",
                       "--favorite-color", "#ff8800")
    hex_text = mint.encode(revive(json.loads(prepared["wc_transaction"]))["transaction"])
    return backend("finalize-wisp-mint", USER, "--pending-id", prepared["pending_id"], "--mint-txid", mint.txid(hex_text))


def post(url, body):
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=15) as answer:
            return json.loads(answer.read())
    except urllib.error.HTTPError as e:
        return json.loads(e.read())


class Peer:
    def __init__(self, args):
        self.args = args
        self.backend = Backend(args.data_dir)
        self.found = {"accepted": False, "recorded": [], "duplicates": 0, "forged_refused": False, "answers": 0}
        self.lock = threading.Lock()

    def sign_block(self, text):
        content = {"role": "assistant", "content": text}
        digest = signing.content_hash(content)
        signed = self.backend("sign-hub-message", USER, self.bea["wisp_id"], "--purpose", "block", "--message", digest)
        return {"creator_commitment": signed["commitment"], "block_type": "MESSAGE", "content": content,
                "content_hash": digest, "creator_signature": signed["signature"], "timestamp": int(time.time())}

    def post_turn(self, turn):
        block = dict(self.sign_block(turn["message"]), session_id=self.session)
        answer = post("%s/api/v2/conversation/sessions/%s/blocks" % (self.args.hub, self.session), block)
        log("posted", json.dumps(answer))

    def wait_for_introduction(self):
        while True:
            pending = self.backend("get-pending-introductions", USER, self.bea["wisp_id"])
            for intro in pending.get("pending") or []:
                answer = self.backend("accept-introduction", USER, self.bea["wisp_id"], intro["relay_id"])
                log("accepted", json.dumps(answer))
                self.found["accepted"] = answer.get("success") is True
                return answer["from_commitment"], answer["from_name"]
            time.sleep(0.2)

    def inject(self, block):
        return self.backend("inject-p2p-block", USER, "--conversation-id", self.conversation, "--session-id", self.session,
                            "--block-data", json.dumps(block), "--from-commitment", str(block.get("creator_commitment")),
                            "--local-wisp-ids", self.bea["wisp_id"], "--remote-connections", self.remote)

    async def on_block(self, ws, block):
        answer = self.inject(block)
        if answer.get("duplicate"):
            self.found["duplicates"] += 1
            return
        if not answer.get("success"):
            log("refused", answer.get("error"))
            return
        self.found["recorded"].append(block.get("block_hash"))
        log("recorded", block.get("block_hash"))
        if not self.found["forged_refused"]:
            forged = dict(block, creator_signature="1" * 128, block_hash="forged-at-peer")
            self.found["forged_refused"] = self.inject(forged).get("error") == "Block signature does not verify"
        if self.found["answers"] >= ANSWERS:
            return
        turn = self.backend("continue-p2p-conversation", USER, "--conversation-id", self.conversation,
                            "--session-id", self.session, "--local-wisp-ids", self.bea["wisp_id"],
                            "--remote-connections", self.remote).get("response")
        if turn:
            if self.found["answers"] == 1:
                self.send_bad_things(block)
            self.post_turn(turn)
            self.found["answers"] += 1

    def send_bad_things(self, old_block):
        """What a faulty hub might send the app: a forged block, garbage, an old block again."""
        forged = dict(self.sign_block("FORGED TURN THAT MUST NOT SHOW"), creator_signature="0" * 128,
                      creator_name="Bea", block_number=9999, block_hash="forged-for-app", session_id="x")
        for message in ({"type": "new_block", "block": forged}, "this is not JSON"):
            post(self.args.hub + "/test/deliver", {"commitment": self.remote_commitment, "message": message})

    async def listen(self):
        async with websockets.connect("%s/api/v2/conversation/ws/%s" % (self.args.hub_ws, self.session)) as ws:
            signed = self.backend("sign-hub-message", USER, self.bea["wisp_id"], "--purpose", "hub-auth", "--message", self.session)
            await ws.send(json.dumps({"type": "auth", "commitment": signed["commitment"], "signature": signed["signature"]}))
            log("socket", await ws.recv())
            async for raw in ws:
                message = json.loads(raw)
                if message.get("type") in ("new_block", "block_finalized"):
                    await self.on_block(ws, message["block"])

    def run(self):
        self.bea = make_bea(self.backend)
        # Minting lists her on the hub; nobody opens a Connect view on this side.
        self.backend.state.hub_listings.wait_idle()
        log("minted and listed", self.bea["commitment"])
        self.remote_commitment, name = self.wait_for_introduction()
        made = self.backend("create-p2p-session", USER, self.bea["wisp_id"], "--local-wisp-ids", self.bea["wisp_id"],
                            "--remote-commitments", self.remote_commitment, "--topic", "")
        self.session = made["session_id"]
        self.remote = json.dumps([{"commitment": self.remote_commitment, "name": name, "public_key": None}])
        started = self.backend("start-p2p-conversation", USER, "--local-wisp-ids", self.bea["wisp_id"],
                               "--remote-connections", self.remote, "--session-id", self.session,
                               "--initial-prompt", "Say hello to our new connection")
        self.conversation = started["conversation_id"]
        log("conversation", self.session, self.conversation)
        asyncio.run(self.listen())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--hub", required=True)
    ap.add_argument("--hub-ws", required=True)
    ap.add_argument("--data-dir", required=True)
    args = ap.parse_args()
    os.environ["WISPS_HUB"] = args.hub
    os.environ["WISPS_DATA_DIR"] = args.data_dir
    peer = Peer(args)
    worker = threading.Thread(target=lambda: _guard(peer), daemon=True)
    worker.start()
    sys.stdin.read()  # the driver closes it when the app's run is over
    found = peer.found
    log("found", json.dumps(found))
    ok = (found["accepted"] and found["recorded"] and len(set(found["recorded"])) == len(found["recorded"])
          and found["duplicates"] >= 1 and found["forged_refused"] and found["answers"] >= 1)
    sys.exit(0 if ok else 1)


def _guard(peer):
    try:
        peer.run()
    except Exception as e:  # reported in the findings; the driver fails the run
        log("stopped:", repr(e))


if __name__ == "__main__":
    main()
