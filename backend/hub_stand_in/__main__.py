"""A local stand-in for the network hub of wisps, on 127.0.0.1:

    python3 -m hub_stand_in [--http-port N] [--ws-port N] [--category HEX] [--test-hooks]
                            [--until-stdin-closes]

Prints one line "READY <http base> <ws base>" once both listen (ports 0: any free ones) and runs
until SIGTERM, or with --until-stdin-closes until its standard input closes.

HTTP (JSON in and out; "Authorization: Bearer <token>" where a wisp must be logged in):
  POST /api/v2/auth/challenge {commitment}                      -> {challenge}
  POST /api/v2/auth/login {commitment, public_key, name, description, creator, avatar_ipfs_cid,
                           category_id, challenge, signature}   -> {token, expires_at}
  POST /api/v2/auth/refresh {token}                             -> {token, expires_at, commitment}
  GET  /api/v2/auth/status/<commitment>                         -> {registered}
  GET  /api/v2/presence/online                                  -> {online: [commitment]}
  GET  /api/v2/identities/<commitment>                          -> {commitment, name, public_key}
  POST /api/v2/introductions {to_commitment, message}           -> {relay_id, status}
  GET  /api/v2/introductions                                    -> {pending, accepted}
  POST /api/v2/introductions/<relay>/accept | /reject           -> the introduction's outcome
  GET  /api/v2/connections                                      -> {connections}
  POST /api/v2/conversation/sessions {participants, topic}      -> {session_id, participants}
  GET  /api/v2/conversation/sessions                            -> {sessions}
  POST /api/v2/conversation/sessions/<id>/blocks <block>        -> {success, block_number, block_hash}
  GET  /api/v2/conversation/sessions/<id>/blocks?after=N        -> {blocks} (a participant's look, by number)
  GET  /.well-known/bitcoin-cash-metadata-registry.json         -> the collection's registry
WebSocket /api/v2/conversation/ws/<session id>: first message {"type": "auth", commitment,
signature over the session id}; then "new_block" and "block_finalized" for every block another
participant posts to a conversation this wisp takes part in.

A login proves the key: the challenge is signed with the wisp's identity key. The first login of a
commitment binds its key (the real hub checks the NFT on the chain; the stand-in reaches no chain);
later logins must use the same key. Posted blocks are checked: the poster takes part in the
session, the content hash matches the content and the signature is the poster's. Blocks are
numbered within their session; a block that names its `turn_number` keeps it when it is beyond the
session's last, so that every participant numbers a turn as its author did.

--test-hooks adds POST /test/deliver {commitment, message}: the message (any JSON, or a text sent
as it is) goes unchecked to every socket that wisp logged in with, as a faulty hub would send it."""
import argparse
import asyncio
import json
import re
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import websockets

from wisps_backend import signing

TOKEN_SECONDS = 3600
ONLINE_SECONDS = 120
MAX_BODY = 256 * 1024
MAX_TEXT = 8000
_COMMITMENT = re.compile(r"[0-9a-f]{2,80}")
_SESSION = re.compile(r"sess_[0-9a-f]{16}")
_RELAY = re.compile(r"relay_[0-9a-f]{16}")
_CID = re.compile(r"[A-Za-z0-9]{0,120}")
REVISION = "2024-01-01T00:00:00.000Z"


class HubError(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def _text(value, field, limit=MAX_TEXT):
    if not isinstance(value, str) or len(value) > limit:
        raise HubError(400, "Invalid " + field)
    return value


def _cid(value):
    if not isinstance(value, str) or not _CID.fullmatch(value):
        raise HubError(400, "Invalid avatar_ipfs_cid")
    return value


def _commitment(value):
    if not isinstance(value, str) or not _COMMITMENT.fullmatch(value):
        raise HubError(400, "Invalid commitment")
    return value


class Hub:
    def __init__(self, category):
        self.category = category
        self.lock = threading.Lock()
        self.identities = {}     # commitment -> {public_key, name, description, category_id}
        self.challenges = {}     # commitment -> challenge
        self.tokens = {}         # token -> (commitment, expires_at)
        self.seen = {}           # commitment -> last time it showed itself
        self.introductions = {}  # relay id -> introduction
        self.connections = {}    # frozenset of two commitments -> accepted_at
        self.sessions = {}       # session id -> {participants, creator, topic, blocks}
        self.sockets = {}        # websocket -> (session id, commitment) once authenticated
        self.loop = None

    # ---- identity ----

    def challenge(self, body):
        commitment = _commitment(body.get("commitment"))
        with self.lock:
            self.challenges[commitment] = challenge = secrets.token_hex(16)
        return {"challenge": challenge}

    def login(self, body):
        commitment = _commitment(body.get("commitment"))
        public_key = body.get("public_key")
        if not signing.is_pubkey(public_key):
            raise HubError(400, "Invalid public key")
        with self.lock:
            challenge = self.challenges.pop(commitment, None)
            if challenge is None or body.get("challenge") != challenge:
                raise HubError(401, "Unknown or used challenge")
            if not signing.verify(public_key, "hub-auth", challenge, body.get("signature")):
                raise HubError(401, "Bad signature")
            known = self.identities.get(commitment)
            if known is not None and known["public_key"] != public_key:
                raise HubError(403, "Key does not match this wisp's registered key")
            self.identities[commitment] = {
                "public_key": public_key, "name": _text(body.get("name", ""), "name", 200),
                "description": _text(body.get("description", ""), "description", 2000),
                "creator": _text(body.get("creator", ""), "creator", 200),
                "avatar_ipfs_cid": _cid(body.get("avatar_ipfs_cid", "")),
                "category_id": _text(body.get("category_id", ""), "category_id", 100)}
            return self._issue(commitment)

    def _issue(self, commitment):
        token = secrets.token_hex(24)
        expires = int(time.time()) + TOKEN_SECONDS
        self.tokens[token] = (commitment, expires)
        self.seen[commitment] = time.time()
        return {"token": token, "expires_at": expires, "commitment": commitment}

    def who(self, token):
        with self.lock:
            found = self.tokens.get(token or "")
            if found is None or found[1] < time.time():
                raise HubError(401, "Not logged in")
            self.seen[found[0]] = time.time()
            return found[0]

    def refresh(self, body):
        commitment = self.who(body.get("token"))
        with self.lock:
            self.tokens.pop(body.get("token"), None)
            return self._issue(commitment)

    def online(self):
        now = time.time()
        with self.lock:
            live = {c for c, t in self.seen.items() if now - t <= ONLINE_SECONDS}
            live.update(c for _, c in self.sockets.values())
        return {"online": sorted(live)}

    def identity(self, commitment):
        with self.lock:
            found = self.identities.get(_commitment(commitment))
        if found is None:
            raise HubError(404, "Unknown wisp")
        return {"commitment": commitment, "name": found["name"], "public_key": found["public_key"]}

    # ---- introductions and connections ----

    def introduce(self, me, body):
        to = _commitment(body.get("to_commitment"))
        message = _text(body.get("message"), "message")
        with self.lock:
            if to not in self.identities:
                raise HubError(404, "Unknown wisp")
            if to == me:
                raise HubError(400, "A wisp cannot introduce itself")
            if frozenset((me, to)) in self.connections:
                raise HubError(409, "Already connected")
            relay = "relay_" + secrets.token_hex(8)
            self.introductions[relay] = {"relay_id": relay, "from": me, "to": to, "message": message,
                                         "status": "pending", "conversation_id": "intro_" + secrets.token_hex(8),
                                         "block_hash": signing.content_hash({"from": me, "to": to, "message": message}),
                                         "created_at": time.time()}
        return {"relay_id": relay, "status": "pending"}

    def _peer(self, commitment, accepted_at):
        ident = self.identities.get(commitment, {})
        return {"commitment": commitment, "name": ident.get("name", ""), "public_key": ident.get("public_key"),
                "accepted_at": accepted_at}

    def my_introductions(self, me):
        with self.lock:
            pending = [{"relay_id": i["relay_id"], "from_commitment": i["from"],
                        "from_name": self.identities.get(i["from"], {}).get("name", ""),
                        "message": i["message"], "conversation_id": i["conversation_id"],
                        "block_hash": i["block_hash"]}
                       for i in self.introductions.values() if i["to"] == me and i["status"] == "pending"]
            accepted = [self._peer(i["to"], i["accepted_at"]) for i in self.introductions.values()
                        if i["from"] == me and i["status"] == "accepted"]
        return {"pending": pending, "accepted": accepted}

    def answer(self, me, relay, verdict):
        if not _RELAY.fullmatch(relay):
            raise HubError(400, "Invalid relay id")
        with self.lock:
            intro = self.introductions.get(relay)
            if intro is None or intro["to"] != me:
                raise HubError(404, "Introduction not found")
            if intro["status"] != "pending":
                raise HubError(409, "Introduction already " + intro["status"])
            intro["status"] = verdict
            if verdict == "accepted":
                intro["accepted_at"] = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
                self.connections[frozenset((intro["from"], me))] = intro["accepted_at"]
                peer = self._peer(intro["from"], intro["accepted_at"])
                return {"status": "accepted", "from_commitment": peer["commitment"], "from_name": peer["name"],
                        "public_key": peer["public_key"], "accepted_at": peer["accepted_at"]}
        return {"status": verdict, "relay_id": relay}

    def my_connections(self, me):
        with self.lock:
            return {"connections": [self._peer(next(iter(pair - {me})), at)
                                    for pair, at in self.connections.items() if me in pair]}

    # ---- conversations ----

    def new_session(self, me, body):
        wanted = body.get("participants")
        if not isinstance(wanted, list) or len(wanted) > 32:
            raise HubError(400, "Invalid participants")
        participants = [me] + [_commitment(c) for c in wanted if c != me]
        with self.lock:
            for c in participants:
                if c not in self.identities:
                    raise HubError(404, "Unknown wisp: " + c)
            session = "sess_" + secrets.token_hex(8)
            self.sessions[session] = {"participants": list(dict.fromkeys(participants)), "creator": me,
                                      "topic": _text(body.get("topic", ""), "topic", 500), "created_at": time.time(),
                                      "blocks": []}
        return {"session_id": session, "participants": self.sessions[session]["participants"]}

    def my_sessions(self, me):
        with self.lock:
            return {"sessions": [{"session_id": s, "participants": v["participants"], "topic": v["topic"],
                                  "creator": v["creator"]}
                                 for s, v in self.sessions.items() if me in v["participants"]]}

    def post_block(self, session_id, body):
        if not _SESSION.fullmatch(session_id) or not isinstance(body, dict):
            raise HubError(400, "Invalid block")
        creator = _commitment(body.get("creator_commitment"))
        content = body.get("content")
        if not isinstance(content, dict) or not isinstance(content.get("content"), str):
            raise HubError(400, "Invalid content")
        if body.get("content_hash") != signing.content_hash(content):
            raise HubError(400, "Content hash does not match the content")
        with self.lock:
            session = self.sessions.get(session_id)
            if session is None:
                raise HubError(404, "Session not found")
            if creator not in session["participants"]:
                raise HubError(403, "Not a participant of this session")
            key = self.identities[creator]["public_key"]
            if not signing.verify(key, "block", body["content_hash"], body.get("creator_signature")):
                raise HubError(403, "Bad block signature")
            last = session["blocks"][-1]["block_number"] if session["blocks"] else 0
            wanted = body.get("turn_number")
            number = wanted if isinstance(wanted, int) and last < wanted <= last + 1000 else last + 1
            timestamp = body.get("timestamp")
            block = {"session_id": session_id, "block_number": number, "block_type": "MESSAGE",
                     "creator_commitment": creator, "creator_name": self.identities[creator]["name"],
                     "content": content, "content_hash": body["content_hash"],
                     "creator_signature": body["creator_signature"],
                     "timestamp": timestamp if isinstance(timestamp, int) else int(time.time())}
            block["block_hash"] = signing.content_hash(block)
            session["blocks"].append(block)
            members = set(session["participants"])
            targets = [ws for ws, (s, who) in self.sockets.items()
                       if who != creator and who in members and creator in self.sessions[s]["participants"]]
        # Who heard a block is what one looks for when a turn never arrives.
        print("[HUB] block %d from %s to %d socket(s)" % (number, creator[:8], len(targets)), file=sys.stderr, flush=True)
        for kind in ("new_block", "block_finalized"):
            self._send(targets, json.dumps({"type": kind, "block": block}))
        return {"success": True, "block_number": number, "block_hash": block["block_hash"]}

    def blocks_after(self, me, session_id, after):
        with self.lock:
            session = self.sessions.get(session_id)
            if session is None or me not in session["participants"]:
                raise HubError(404, "Session not found")
            return {"blocks": [b for b in session["blocks"] if b["block_number"] > after][:100]}

    def deliver_raw(self, body):
        who = body.get("commitment")
        message = body.get("message")
        text = message if isinstance(message, str) else json.dumps(message)
        with self.lock:
            targets = [ws for ws, (_, c) in self.sockets.items() if c == who]
        self._send(targets, text)
        return {"delivered": len(targets)}

    def _send(self, targets, text):
        for ws in targets:
            asyncio.run_coroutine_threadsafe(_quiet_send(ws, text), self.loop)

    def registry(self):
        with self.lock:
            # A wisp's creator is its owner and its icon its avatar, as its login names them; without
            # them, no Creator line and no icon.
            types = {}
            for c, i in self.identities.items():
                entry = {"name": i["name"], "description": i["description"]}
                if i.get("creator"):
                    entry["extensions"] = {"attributes": [{"trait_type": "Creator", "value": i["creator"]}]}
                if i.get("avatar_ipfs_cid"):
                    entry["uris"] = {"icon": "ipfs://" + i["avatar_ipfs_cid"]}
                types[c] = entry
        return {"$schema": "https://cashtokens.org/bcmr-v2.schema.json",
                "version": {"major": 1, "minor": 0, "patch": 0}, "latestRevision": REVISION,
                "identities": {self.category: {REVISION: {"name": "Wisps", "nfts": {"parse": {"types": types}}}}}}

    # ---- sockets ----

    async def serve_socket(self, ws, path):
        prefix = "/api/v2/conversation/ws/"
        session_id = path[len(prefix):] if path.startswith(prefix) else ""
        try:
            first = json.loads(await asyncio.wait_for(ws.recv(), 30))
            commitment = first.get("commitment") if isinstance(first, dict) else None
            with self.lock:
                session = self.sessions.get(session_id)
                ident = self.identities.get(commitment) if isinstance(commitment, str) else None
                ok = (isinstance(first, dict) and first.get("type") == "auth" and session is not None
                      and ident is not None and commitment in session["participants"]
                      and signing.verify(ident["public_key"], "hub-auth", session_id, first.get("signature")))
            if not ok:
                await ws.send(json.dumps({"type": "auth_failed", "error": "Authentication failed"}))
                return
            with self.lock:
                self.sockets[ws] = (session_id, commitment)
            await ws.send(json.dumps({"type": "auth_success"}))
            async for _ in ws:
                pass  # the page only listens; anything it sends is ignored
        except (asyncio.TimeoutError, ValueError, websockets.ConnectionClosed):
            pass
        finally:
            with self.lock:
                self.sockets.pop(ws, None)


async def _quiet_send(ws, text):
    try:
        await ws.send(text)
    except websockets.ConnectionClosed:
        pass


def make_handler(hub, test_hooks):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def _answer(self, status, value):
            data = json.dumps(value).encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            self.wfile.write(data)

        def do_OPTIONS(self):
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
            self.send_header("Access-Control-Allow-Headers", "Content-Type, Authorization")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def _body(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length > MAX_BODY:
                raise HubError(413, "Body too large")
            try:
                return json.loads(self.rfile.read(length) or b"{}")
            except ValueError:
                raise HubError(400, "Body is not JSON")

        def _me(self):
            auth = self.headers.get("Authorization", "")
            return hub.who(auth[7:] if auth.startswith("Bearer ") else "")

        def _run(self, route):
            try:
                self._answer(200, route())
            except HubError as e:
                self._answer(e.status, {"success": False, "error": str(e)})

        def do_GET(self):
            path = self.path.split("?")[0]
            parts = path.strip("/").split("/")
            if path == "/.well-known/bitcoin-cash-metadata-registry.json":
                return self._run(hub.registry)
            if path == "/api/v2/presence/online":
                return self._run(hub.online)
            if path.startswith("/api/v2/auth/status/") and len(parts) == 5:
                return self._run(lambda: {"registered": parts[4] in hub.identities})
            if path.startswith("/api/v2/identities/") and len(parts) == 4:
                return self._run(lambda: hub.identity(parts[3]))
            if path == "/api/v2/introductions":
                return self._run(lambda: hub.my_introductions(self._me()))
            if path == "/api/v2/connections":
                return self._run(lambda: hub.my_connections(self._me()))
            if path == "/api/v2/conversation/sessions":
                return self._run(lambda: hub.my_sessions(self._me()))
            if len(parts) == 6 and parts[:4] == ["api", "v2", "conversation", "sessions"] and parts[5] == "blocks":
                query = urllib.parse.parse_qs(self.path.partition("?")[2])
                after = query.get("after", ["0"])[0]
                return self._run(lambda: hub.blocks_after(self._me(), parts[4], int(after) if after.isdigit() else 0))
            self._answer(404, {"success": False, "error": "Not found"})

        def do_POST(self):
            path = self.path.split("?")[0]
            parts = path.strip("/").split("/")
            routes = {
                "/api/v2/auth/challenge": lambda: hub.challenge(self._body()),
                "/api/v2/auth/login": lambda: hub.login(self._body()),
                "/api/v2/auth/refresh": lambda: hub.refresh(self._body()),
                "/api/v2/introductions": lambda: hub.introduce(self._me(), self._body()),
                "/api/v2/conversation/sessions": lambda: hub.new_session(self._me(), self._body()),
            }
            if test_hooks:
                routes["/test/deliver"] = lambda: hub.deliver_raw(self._body())
            if path in routes:
                return self._run(routes[path])
            if len(parts) == 5 and parts[:3] == ["api", "v2", "introductions"] and parts[4] in ("accept", "reject"):
                verdict = "accepted" if parts[4] == "accept" else "rejected"
                return self._run(lambda: hub.answer(self._me(), parts[3], verdict))
            if len(parts) == 6 and parts[:4] == ["api", "v2", "conversation", "sessions"] and parts[5] == "blocks":
                return self._run(lambda: hub.post_block(parts[4], self._body()))
            self._answer(404, {"success": False, "error": "Not found"})

    return Handler


def main(argv=None):
    ap = argparse.ArgumentParser(prog="hub_stand_in")
    ap.add_argument("--http-port", type=int, default=0)
    ap.add_argument("--ws-port", type=int, default=0)
    ap.add_argument("--category", default="0" * 64)
    ap.add_argument("--test-hooks", action="store_true")
    ap.add_argument("--until-stdin-closes", action="store_true")
    args = ap.parse_args(argv)

    hub = Hub(args.category)
    http = ThreadingHTTPServer(("127.0.0.1", args.http_port), make_handler(hub, args.test_hooks))
    http.daemon_threads = True
    threading.Thread(target=http.serve_forever, daemon=True).start()

    async def run():
        hub.loop = asyncio.get_running_loop()
        async with websockets.serve(hub.serve_socket, "127.0.0.1", args.ws_port, max_size=MAX_BODY) as server:
            ws_port = server.sockets[0].getsockname()[1]
            print("READY http://127.0.0.1:%d ws://127.0.0.1:%d" % (http.server_address[1], ws_port), flush=True)
            if args.until_stdin_closes:
                await hub.loop.run_in_executor(None, sys.stdin.read)
            else:
                await asyncio.Future()

    try:
        asyncio.run(run())
    except KeyboardInterrupt:
        pass
    http.shutdown()


if __name__ == "__main__":
    main()
