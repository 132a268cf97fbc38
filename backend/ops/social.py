"""The network of wisps: logging a wisp in with the network hub by the key of its NFT identity,
presence, introductions between wisps of different owners, connections, and peer-to-peer
conversations whose turns travel through the hub.

The hub's address is WISPS_HUB. Everything the hub answers is checked before it is kept or
answered: commitments are hexadecimal, names are short single-line texts, relay ids have the
hub's form. A block from the hub is recorded only when it comes from a connection taking part in
the conversation, its content hash matches its content and its signature is that connection's
(by the key learnt when the introduction was accepted); a block already recorded is refused.
Remote values never name a path here."""
import json
import os
import re
import secrets
import socket
import sys
import threading
import time
import urllib.parse

from wisps_backend import (account, api_keys, avatars, chain, ids, keys, model_server, options, registry, signing,
                           storage, wisp_model)
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import wallet

DEFAULT_HUB = "https://hub.wisps.network"
HUB_TIMEOUT_S = 15
# The whole of one call to the hub, however slowly it answers.
HUB_DEADLINE_S = 20
MAX_HUB_ANSWER = 1024 * 1024
MAX_BLOCK = 256 * 1024
MAX_NAME = 100
MAX_MESSAGE = 8000
COMMITMENT = re.compile(r"[0-9a-f]{2,80}")
_RELAY = re.compile(r"[A-Za-z0-9_-]{1,80}")
SESSION_ID = re.compile(r"[A-Za-z0-9_-]{1,80}")
_CONVERSATION = re.compile(r"p2pc_[0-9a-f]{16}")
NOT_MINTED = "This wisp must be minted as an NFT before it can join the network"



def hub_url():
    return os.environ.get("WISPS_HUB", DEFAULT_HUB).rstrip("/")


# ---- checking what the hub and the page hand over ----

def commitment(value, field="commitment"):
    if not isinstance(value, str) or not COMMITMENT.fullmatch(value):
        raise BackendError("Invalid %s" % field)
    return value


def name_text(value, fallback=""):
    """A display name from outside: one line, no control characters, at most 100 characters."""
    if not isinstance(value, str):
        return fallback
    cleaned = "".join(ch for ch in value if ch.isprintable()).strip()
    return cleaned[:MAX_NAME] or fallback


def _message(value, field="message"):
    if len(value) > MAX_MESSAGE:
        raise BackendError("%s is too long (at most %d characters)" % (field.capitalize(), MAX_MESSAGE))
    return value


# ---- the hub ----

def hub_call(method, path, body=None, token=None):
    """The hub's JSON answer; BackendError with the hub's own error or what went wrong. The whole
    call, from connecting to the last byte, ends within HUB_DEADLINE_S: a hub that answers a byte
    at a time fails this call alone and never holds the worker that made it."""
    import http.client  # with TLS: ~7 MB the idle backend does without

    address = urllib.parse.urlsplit(hub_url() + path)
    if address.scheme not in ("http", "https") or not address.hostname:
        raise BackendError("The network hub's address is not http(s)")
    deadline = time.monotonic() + HUB_DEADLINE_S
    kind = http.client.HTTPSConnection if address.scheme == "https" else http.client.HTTPConnection
    conn = kind(address.hostname, address.port, timeout=min(HUB_TIMEOUT_S, HUB_DEADLINE_S))
    late = threading.Event()
    held = []  # the socket, kept here: the connection lets go of it once the answer owns it

    def cut():
        # Wakes a read blocked on the socket, whichever step the call is at.
        late.set()
        for sock in held or [conn.sock]:
            if sock is None:
                continue
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
    timer = threading.Timer(HUB_DEADLINE_S, cut)
    timer.daemon = True
    timer.start()
    data = None if body is None else json.dumps(body).encode("utf-8")
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    target = address.path + ("?" + address.query if address.query else "")
    try:
        conn.request(method, target, body=data, headers=headers)
        sock = conn.sock
        held.append(sock)
        if late.is_set():
            raise TimeoutError()
        answer = conn.getresponse()
        raw = b""
        while len(raw) <= MAX_HUB_ANSWER:
            if sock is not None:
                sock.settimeout(max(0.05, min(HUB_TIMEOUT_S, deadline - time.monotonic())))
            piece = answer.read1(MAX_HUB_ANSWER + 1 - len(raw))
            if not piece:
                break
            raw += piece
            if time.monotonic() >= deadline:
                raise TimeoutError()
        if late.is_set():
            raise TimeoutError()  # the cut ended the answer early: what came is not all of it
        status = answer.status
    except (OSError, http.client.HTTPException, ValueError) as e:
        if late.is_set() or time.monotonic() >= deadline or isinstance(e, TimeoutError):
            raise BackendError("The network hub did not answer within %d s" % HUB_DEADLINE_S)
        raise BackendError("Network hub unreachable: %s" % (getattr(e, "reason", None) or e or type(e).__name__))
    finally:
        timer.cancel()
        conn.close()
    if len(raw) > MAX_HUB_ANSWER:
        raise BackendError("The hub's answer is too large")
    try:
        value = json.loads(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        value = None
    if status >= 400:
        error = value.get("error") if isinstance(value, dict) else None
        raise BackendError("Hub refused the request: %s" % name_text(error, "HTTP %d" % status))
    if value is None:
        raise BackendError("The hub's answer is not JSON")
    if not isinstance(value, dict):
        raise BackendError("The hub's answer is not an object")
    return value


def identity_key(ctx, acct, wisp):
    """The wisp's identity secret (the wallet's wisp key) and its public key."""
    conn = ctx.db()
    row = wallet.ensure_wallet(conn, acct, wisp)
    secret = bytes.fromhex(acct.open_json(row["sealed_secret"])["secret"])
    return secret, keys.public_key(secret).hex()


def _minted(wisp):
    if not wisp["commitment"] or not wisp["nft_category_id"] or wisp["nft_category_id"] == "pending_minting":
        raise BackendError(NOT_MINTED)
    return wisp["commitment"]


def login(ctx, acct, wisp, fresh=False):
    """A valid hub token for the wisp, logging in with its key when this process holds none."""
    me = _minted(wisp)
    with ctx.state.hub_login_turns(wisp["wisp_id"]):
        with ctx.state.hub_logins as logins:
            held = logins.get(wisp["wisp_id"])
        if held and not fresh and held[1] - 60 > time.time():
            return held[0], held[1]
        return _log_in(ctx, acct, wisp, me)


def _log_in(ctx, acct, wisp, me):
    secret, public_key = identity_key(ctx, acct, wisp)
    challenge = hub_call("POST", "/api/v2/auth/challenge", {"commitment": me}).get("challenge")
    if not isinstance(challenge, str) or not 0 < len(challenge) <= 200:
        raise BackendError("The hub sent no usable challenge")
    # The login lists the wisp in the network's registry: its name, its owner and its avatar.
    answer = hub_call("POST", "/api/v2/auth/login", {
        "commitment": me, "public_key": public_key, "name": wisp["name"], "description": "", "creator": wisp["creator"],
        "avatar_ipfs_cid": wisp["avatar_ipfs_cid"] or "", "category_id": wisp["nft_category_id"],
        "challenge": challenge, "signature": signing.sign(secret, "hub-auth", challenge)})
    token, expires = answer.get("token"), answer.get("expires_at")
    if not isinstance(token, str) or not token or not isinstance(expires, int):
        raise BackendError("The hub sent no usable token")
    with ctx.state.hub_logins as logins:
        logins[wisp["wisp_id"]] = (token, expires)
    return token, expires


# ---- listing wisps on the network as soon as they are minted or their owner signs in ----

def publish_later(ctx, acct, wisp_ids):
    """Lists the minted ones of `wisp_ids` on the hub the way the Connect view's first look does (a
    login, which names the wisp, its owner and its avatar), pinning a minted wisp's avatar first
    when it has none pinned and the account has a Pinata key. In the background: a hub that is
    slow or away never holds up a sign-in or a mint. Failures are logged; the next sign-in, mint or
    look at the hub tries again."""
    data_dir, state = ctx.data_dir, ctx.state
    for wisp_id in wisp_ids:
        state.hub_listings.put(wisp_id, lambda w=wisp_id: _publish(data_dir, state, acct, w))


def _publish(data_dir, state, acct, wisp_id):
    ctx = registry.Context("list-on-hub", [], {}, data_dir, lambda *_: None, state)
    try:
        conn = ctx.db()
        wisp = storage.wisps.get(conn, wisp_id)
        if wisp is None or wisp["user_id"] != acct.user_id or wisp["nft_category_id"] in (None, "", "pending_minting"):
            return
        if wisp["has_avatar"] and not wisp["avatar_ipfs_cid"] and api_keys.pinata_token(conn, acct):
            try:
                avatars.pin(conn, data_dir, acct, wisp)
                wisp = storage.wisps.get(conn, wisp_id)
            except BackendError as e:  # listed all the same, without its icon
                print("[HUB] avatar of wisp %s not pinned: %s" % (wisp_id, e.message), file=sys.stderr, flush=True)
        login(ctx, acct, wisp, fresh=True)
    except BackendError as e:
        print("[HUB] wisp %s not listed: %s" % (wisp_id, e.message), file=sys.stderr, flush=True)
    finally:
        storage.close(data_dir)


def hub_as(ctx, acct, wisp, method, path, body=None):
    token, _ = login(ctx, acct, wisp)
    try:
        return hub_call(method, path, body, token)
    except BackendError as e:
        if "Not logged in" not in str(e):
            raise
        token, _ = login(ctx, acct, wisp, fresh=True)  # the hub forgot us (restarted): once more
        return hub_call(method, path, body, token)


def _signed_in_wisp(ctx, index=1):
    acct = account.sign_in(ctx)
    wisp = account.require_wisp(ctx.db(), acct.user_id, ids.wisp_id(ctx.arg(index, "wisp_id")))
    return acct, wisp


def _failure(e):
    return {"success": False, "error": str(e)}


# ---- identity and presence ----

@operation("authenticate-nft")
def authenticate_nft(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    try:
        token, expires = login(ctx, acct, wisp, fresh=True)
    except BackendError as e:
        return dict(_failure(e), authenticated=False, wisp_id=wisp["wisp_id"])
    _, public_key = identity_key(ctx, acct, wisp)
    return {"success": True, "authenticated": True, "wisp_id": wisp["wisp_id"], "public_key": public_key,
            "category_id": wisp["nft_category_id"], "nft_verified": True, "token": token,
            "token_expires_at": expires}


@operation("refresh-auth-token")
def refresh_auth_token(ctx):
    token = ctx.secret("token", required=False) or ""
    if not token:
        return {"success": False, "error": "No token to refresh"}
    try:
        answer = hub_call("POST", "/api/v2/auth/refresh", {"token": token})
        new_token, expires = answer.get("token"), answer.get("expires_at")
        me = commitment(answer.get("commitment"))
    except BackendError as e:
        return _failure(e)
    if not isinstance(new_token, str) or not isinstance(expires, int):
        return {"success": False, "error": "The hub sent no usable token"}
    return {"success": True, "token": new_token, "expires_at": expires,
            "wisp_id": storage.wisps.with_commitment(ctx.db(), me)}


@operation("get-auth-status")
def get_auth_status(ctx):
    wisp_id = ids.wisp_id(ctx.arg(0, "wisp_id"))
    row = storage.wisps.get(ctx.db(), wisp_id)
    if row is None:
        raise BackendError("Wisp not found")
    if storage.accounts.signed_in_user(ctx.db()) != row["user_id"]:
        raise BackendError(account.NOT_SIGNED_IN)
    minted = bool(row["commitment"]) and bool(row["nft_category_id"]) and row["nft_category_id"] != "pending_minting"
    answer = {"success": True, "wisp_id": wisp_id, "registered": False, "can_authenticate": minted,
              "has_nft": minted, "category_id": row["nft_category_id"] if minted else None}
    if minted:
        try:
            answer["registered"] = hub_call("GET", "/api/v2/auth/status/" + row["commitment"]).get("registered") is True
        except BackendError as e:
            answer.update(success=False, error=str(e))
    return answer


@operation("get-online-wisps")
def get_online_wisps(ctx):
    account.known_user(ctx)
    try:
        online = hub_call("GET", "/api/v2/presence/online").get("online")
    except BackendError as e:
        return _failure(e)
    if not isinstance(online, list):
        return {"success": False, "error": "The hub sent no online list"}
    kept = [c for c in online if isinstance(c, str) and COMMITMENT.fullmatch(c)]
    return {"success": True, "online": kept, "count": len(kept)}


# ---- connections and introductions ----

def keep_connection(conn, wisp_id, peer):
    """Records a connection the hub reports; entries that do not check out are left out."""
    try:
        who = commitment(peer.get("commitment"))
    except (BackendError, AttributeError):
        return None
    key = peer.get("public_key")
    if not signing.is_pubkey(key):
        return None  # without its key no block of this peer could ever be checked
    name = name_text(peer.get("name"), "Unknown")
    accepted = peer.get("accepted_at") if isinstance(peer.get("accepted_at"), str) else account.iso_time()
    with storage.writing(conn):
        storage.conversations.put_connection(conn, wisp_id, who, name, key, name_text(accepted, account.iso_time()))
    return who


def connections_of(conn, wisp_ids):
    """commitment -> connection row, over the connections of all the given wisps."""
    found = {}
    for wisp_id in wisp_ids:
        for row in storage.conversations.connections_by_acceptance(conn, wisp_id):
            found.setdefault(row["commitment"], row)
    return found


@operation("get-connections")
def get_connections(ctx):
    user_id = account.known_user(ctx)
    wisp = account.require_wisp(ctx.db(), user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    rows = storage.conversations.connections(ctx.db(), wisp["wisp_id"])
    return {"success": True, "connections": [{"commitment": r["commitment"], "name": r["name"],
                                              "accepted_at": r["accepted_at"]} for r in rows]}


@operation("get-pending-introductions")
def get_pending_introductions(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    try:
        answer = hub_as(ctx, acct, wisp, "GET", "/api/v2/introductions")
    except BackendError as e:
        return _failure(e)
    # Introductions this wisp sent that the other side accepted become connections here too.
    for peer in answer.get("accepted") or []:
        if isinstance(peer, dict):
            keep_connection(ctx.db(), wisp["wisp_id"], peer)
    pending = []
    for intro in answer.get("pending") or []:
        if not isinstance(intro, dict):
            continue
        relay, sender = intro.get("relay_id"), intro.get("from_commitment")
        if not isinstance(relay, str) or not _RELAY.fullmatch(relay) or not isinstance(sender, str) \
                or not COMMITMENT.fullmatch(sender):
            continue
        pending.append({"relay_id": relay, "from_commitment": sender, "from_name": name_text(intro.get("from_name"), "Unknown"),
                        "conversation_id": name_text(intro.get("conversation_id")),
                        "block_hash": name_text(intro.get("block_hash"))})
    return {"success": True, "pending": pending}


def _reply(wisp, prompt):
    return wisp_model.reply(wisp, [{"role": "user", "content": prompt}]) or None


@operation("generate-introduction")
def generate_introduction(ctx):
    _, wisp = _signed_in_wisp(ctx)
    to = commitment(ctx.arg(2, "to_commitment"), "to_commitment")
    to_name = name_text(ctx.arg(3, "to_name"), "there")
    description = ctx.arg(4, "to_description")[:500]
    options.no_more(ctx.args, 5)
    prompt = ("Write a short, friendly introduction from %s to a wisp named %s (%s) whose description is: %s"
              % (wisp["name"], to_name, to[:16], description))
    message = _reply(wisp, prompt)
    if message:
        return {"success": True, "message": message}
    # A greeting of the stand-in's own: the answer says so, so it is not taken for the wisp's words.
    return {"success": True, "message": "Hello %s! I'm %s. I'd love to connect and get to know you." % (to_name, wisp["name"]),
            "note": "Not written by the wisp's model: the stand-in backend answered because " + model_server.stand_in_reason(wisp)}


NO_JUDGE = "No local model server is running, so the wisp cannot judge this introduction"
_VERDICT = re.compile(r"\W*(accept|reject)\b", re.IGNORECASE)


@operation("evaluate-introduction")
def evaluate_introduction(ctx):
    """The wisp's own judgement, asked of the local model server in its persona; without one
    there is no judgement to give."""
    acct, wisp = _signed_in_wisp(ctx)
    from_name = name_text(ctx.arg(2, "from_name"), "this wisp")
    intro = _message(ctx.arg(3, "intro_message"))
    options.no_more(ctx.args, 4)
    question = ("Another wisp, %s, sent you this introduction: %s\n\nShould you accept it? Answer ACCEPT or "
                "REJECT on the first line, then say why in one or two sentences, then a last line starting "
                "\"Reply:\" with a short reply to send if you accept." % (from_name, intro))
    conn = ctx.db()
    answer = wisp_model.reply(wisp, [{"role": "system", "content": chain.system_prompt(conn, wisp, acct)},
                                      {"role": "user", "content": question}])
    if not answer:
        return {"success": False, "error": NO_JUDGE}
    verdict = _VERDICT.match(answer)
    recommendation = verdict.group(1).lower() if verdict else "unsure"
    body, _, reply = answer[verdict.end() if verdict else 0:].partition("Reply:")
    reasoning = re.sub(r"^[\W_]+", "", body).strip()
    return {"success": True, "recommendation": recommendation, "reasoning": reasoning or None,
            "response_message": reply.strip() or None}


@operation("send-introduction")
def send_introduction(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    to = commitment(ctx.arg(2, "to_commitment"), "to_commitment")
    message = _message(ctx.arg(3, "message"))
    options.no_more(ctx.args, 4)
    if not message.strip():
        return {"success": False, "error": "The introduction message is empty"}
    try:
        answer = hub_as(ctx, acct, wisp, "POST", "/api/v2/introductions", {"to_commitment": to, "message": message})
    except BackendError as e:
        return _failure(e)
    return {"success": True, "relay_id": name_text(answer.get("relay_id")), "status": name_text(answer.get("status"), "pending")}


def _relay(ctx):
    relay = ctx.arg(2, "relay_id")
    if not _RELAY.fullmatch(relay):
        raise BackendError("Invalid relay_id")
    options.no_more(ctx.args, 3)
    return relay


@operation("accept-introduction")
def accept_introduction(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    relay = _relay(ctx)
    try:
        answer = hub_as(ctx, acct, wisp, "POST", "/api/v2/introductions/%s/accept" % relay)
    except BackendError as e:
        return _failure(e)
    who = keep_connection(ctx.db(), wisp["wisp_id"], {
        "commitment": answer.get("from_commitment"), "name": answer.get("from_name"),
        "public_key": answer.get("public_key"), "accepted_at": answer.get("accepted_at")})
    if who is None:
        return {"success": False, "error": "The hub's answer names no usable wisp"}
    return {"success": True, "from_name": name_text(answer.get("from_name"), "Unknown"), "from_commitment": who}


@operation("reject-introduction")
def reject_introduction(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    relay = _relay(ctx)
    try:
        hub_as(ctx, acct, wisp, "POST", "/api/v2/introductions/%s/reject" % relay)
    except BackendError as e:
        return _failure(e)
    return {"success": True, "relay_id": relay, "status": "rejected"}


# ---- signing for the page ----

@operation("sign-hub-message")
def sign_hub_message(ctx):
    """The wisp's signature for the hub, so that its key never reaches the page: "hub-auth" over a
    session id (the socket's login), "block" over a content hash (a posted turn)."""
    acct, wisp = _signed_in_wisp(ctx)
    found = options.parse(ctx.args, 2, {"purpose": options.VALUE, "message": options.VALUE}, ("purpose", "message"))
    purpose, message = found["purpose"], found["message"]
    if purpose == "hub-auth":
        if not SESSION_ID.fullmatch(message):
            raise BackendError("Invalid session id")
    elif purpose == "block":
        if not signing.is_hex64(message):
            raise BackendError("Invalid content hash")
    else:
        raise BackendError("Unknown signing purpose")
    me = _minted(wisp)
    secret, public_key = identity_key(ctx, acct, wisp)
    return {"success": True, "signature": signing.sign(secret, purpose, message), "commitment": me,
            "public_key": public_key}


# ---- peer-to-peer sessions and conversations ----

def _local_wisps(conn, user_id, text):
    wisp_ids = [w for w in text.split(",") if w]
    if not wisp_ids:
        raise BackendError("No local wisps given")
    if len(wisp_ids) != len(set(wisp_ids)):
        raise BackendError("A local wisp is named twice")
    return [account.require_wisp(conn, user_id, ids.wisp_id(w)) for w in wisp_ids]


def _remote_list(text):
    try:
        value = json.loads(text) if text else []
    except ValueError:
        raise BackendError("Invalid remote connections: not JSON")
    if not isinstance(value, list):
        raise BackendError("Invalid remote connections: not a list")
    out = []
    for item in value:
        if not isinstance(item, dict):
            raise BackendError("Invalid remote connections: not a list of objects")
        out.append(commitment(item.get("commitment"), "remote commitment"))
    return out


@operation("create-p2p-session")
def create_p2p_session(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    found = options.parse(ctx.args, 2, {"local-wisp-ids": options.VALUE, "remote-commitments": options.VALUE,
                                        "topic": options.VALUE}, ("local-wisp-ids", "remote-commitments", "topic"))
    conn = ctx.db()
    local = _local_wisps(conn, acct.user_id, found["local-wisp-ids"])
    remote = [commitment(c, "remote commitment") for c in found["remote-commitments"].split(",") if c]
    topic = found["topic"][:500]
    known = connections_of(conn, [w["wisp_id"] for w in local])
    for c in remote:
        if c not in known:
            return {"success": False, "error": "Not connected with %s..." % c[:16]}
    try:
        # Every minted local wisp logs in, so the hub knows each participant's key.
        mine = []
        for w in local:
            if w["commitment"] and w["nft_category_id"] and w["nft_category_id"] != "pending_minting":
                login(ctx, acct, w)
                mine.append(w["commitment"])
        answer = hub_as(ctx, acct, wisp, "POST", "/api/v2/conversation/sessions",
                         {"participants": mine + remote, "topic": topic})
    except BackendError as e:
        return _failure(e)
    session = answer.get("session_id")
    if not isinstance(session, str) or not SESSION_ID.fullmatch(session):
        return {"success": False, "error": "The hub sent no usable session id"}
    participants = [c for c in answer.get("participants") or [] if isinstance(c, str) and COMMITMENT.fullmatch(c)]
    with storage.writing(conn):
        storage.conversations.put_p2p_session(conn, session, acct.user_id, wisp["wisp_id"], json.dumps(participants),
                                              topic, account.iso_time())
    return {"success": True, "session_id": session, "participants": participants}


@operation("get-p2p-sessions")
def get_p2p_sessions(ctx):
    acct, wisp = _signed_in_wisp(ctx)
    options.no_more(ctx.args, 2)
    rows = storage.conversations.p2p_sessions(ctx.db(), acct.user_id, wisp["wisp_id"])
    return {"success": True, "sessions": [{"session_id": r["session_id"], "participants": json.loads(r["participants"]),
                                           "topic": r["topic"], "created_at": r["created_at"]} for r in rows]}


def _turn(speaker_id, speaker_name, message, number, conversation_id, voice=""):
    return {"speaker_id": speaker_id, "speaker_name": speaker_name, "message": message, "voice_model": voice or "",
            "turn_number": number, "conversation_id": conversation_id, "is_final": True,
            "timestamp": account.now_seconds()}


def _conversation(conn, user_id, conversation_id, session_id):
    if not _CONVERSATION.fullmatch(conversation_id):
        raise BackendError("Conversation not found")
    row = storage.conversations.p2p_conversation(conn, conversation_id, user_id)
    if row is None or row["session_id"] != session_id:
        raise BackendError("Conversation not found")
    return row


def _append(conn, conversation_id, make_turn, number=None):
    """Appends the turn make_turn(number) under the write lock; returns it. The number is the next
    after the last turn's, or `number` when it lies beyond the last (a remote turn keeps the number
    its author gave it, so both sides count alike)."""
    with storage.writing(conn):
        turns = json.loads(storage.conversations.p2p_turns(conn, conversation_id))
        last = max([t["turn_number"] for t in turns] + [0])
        turn = make_turn(number if isinstance(number, int) and not isinstance(number, bool) and last < number <= last + 1000
                         else last + 1)
        turns.append(turn)
        storage.conversations.set_p2p_turns(conn, conversation_id, json.dumps(turns))
    return turn


def local_turn(conn, conversation_id, wisp, last):
    """The wisp's answer to the last turn: the model server's, or the stand-in's own."""
    said = last["message"] if last else ""
    speaker = last["speaker_name"] if last else "Someone"
    text = _reply(wisp, "%s said: %s\nAnswer as %s in a few sentences." % (speaker, said, wisp["name"]))
    quoted = said if len(said) <= 120 else said[:120].rstrip() + "…"

    def words(n):
        if text:
            return text
        # The stand-in names its turn: a peer records a block once by its sender and text, so two
        # stand-in answers to like words must not read the same.
        return "I'm %s, answered by the stand-in backend (%s) at turn %d. %s said: %s" % (
            wisp["name"], model_server.stand_in_reason(wisp), n, speaker, quoted)
    return _append(conn, conversation_id, lambda n: _turn(wisp["wisp_id"], wisp["name"], words(n), n, conversation_id,
                                                         wisp["voice_model"]))


def next_speaker(turns, local):
    """The local wisp to speak next: in turn, never answering itself; none when the only local
    wisp spoke last (it waits for someone else)."""
    last = turns[-1]["speaker_id"] if turns else None
    spoken = [t["speaker_id"] for t in turns if t["speaker_id"] in {w["wisp_id"] for w in local}]
    if last in {w["wisp_id"] for w in local} and len(local) == 1:
        return None
    previous = spoken[-1] if spoken else None
    order = [w["wisp_id"] for w in local]
    start = (order.index(previous) + 1) if previous in order else 0
    for i in range(len(order)):
        candidate = local[(start + i) % len(order)]
        if candidate["wisp_id"] != last:
            return candidate
    return None


def _conversation_args(ctx, extra=()):
    spec = {"conversation-id": options.VALUE, "session-id": options.VALUE, "local-wisp-ids": options.VALUE,
            "remote-connections": options.VALUE}
    spec.update({name: options.VALUE for name in extra})
    return options.parse(ctx.args, 1, spec, tuple(spec))


@operation("start-p2p-conversation")
def start_p2p_conversation(ctx):
    acct = account.sign_in(ctx)
    found = options.parse(ctx.args, 1, {"local-wisp-ids": options.VALUE, "remote-connections": options.VALUE,
                                        "session-id": options.VALUE, "initial-prompt": options.VALUE},
                          ("local-wisp-ids", "remote-connections", "session-id", "initial-prompt"))
    conn = ctx.db()
    local = _local_wisps(conn, acct.user_id, found["local-wisp-ids"])
    _remote_list(found["remote-connections"])
    session = storage.conversations.p2p_session(conn, found["session-id"], acct.user_id)
    if session is None:
        return {"success": False, "error": "Session not found"}
    prompt = _message(found["initial-prompt"], "initial prompt")
    conversation_id = "p2pc_" + secrets.token_hex(8)
    opening = _turn(acct.user_id, "You", prompt, 0, conversation_id)
    with storage.writing(conn):
        storage.conversations.insert_p2p_conversation(conn, conversation_id, acct.user_id, session["session_id"],
                                                      json.dumps([opening]), account.iso_time())
    response = local_turn(conn, conversation_id, local[0], opening)
    return {"success": True, "conversation_id": conversation_id, "session_id": session["session_id"],
            "response": response}


@operation("continue-p2p-conversation")
def continue_p2p_conversation(ctx):
    acct = account.sign_in(ctx)
    found = _conversation_args(ctx)
    conn = ctx.db()
    local = _local_wisps(conn, acct.user_id, found["local-wisp-ids"])
    _remote_list(found["remote-connections"])
    row = _conversation(conn, acct.user_id, found["conversation-id"], found["session-id"])
    turns = json.loads(row["turns"])
    speaker = next_speaker(turns, local)
    if speaker is None:
        # Nothing new to answer: the page waits for a remote turn or the user.
        return {"success": True, "waiting": True, "conversation_id": row["conversation_id"]}
    return {"success": True, "conversation_id": row["conversation_id"],
            "response": local_turn(conn, row["conversation_id"], speaker, turns[-1] if turns else None)}


def _block(text):
    if len(text) > MAX_BLOCK:
        raise BackendError("Block too large")
    try:
        block = json.loads(text)
    except ValueError:
        raise BackendError("Invalid block: not JSON")
    if not isinstance(block, dict):
        raise BackendError("Invalid block: not an object")
    content = block.get("content")
    if not isinstance(content, dict) or not isinstance(content.get("content"), str):
        raise BackendError("Invalid block: no text content")
    return block, content


@operation("inject-p2p-block")
def inject_p2p_block(ctx):
    acct = account.sign_in(ctx)
    found = _conversation_args(ctx, ("block-data", "from-commitment"))
    conn = ctx.db()
    local = _local_wisps(conn, acct.user_id, found["local-wisp-ids"])
    members = set(_remote_list(found["remote-connections"]))
    row = _conversation(conn, acct.user_id, found["conversation-id"], found["session-id"])
    block, _ = _block(found["block-data"])
    sender = commitment(found["from-commitment"], "from_commitment")
    return record_block(conn, row, local, members, block, sender)


def record_block(conn, row, local, members, block, sender):
    """Records a remote block as a turn of the conversation once it checks out: its creator is
    `sender`, a connection of a local wisp taking part, its hash and signature hold, and what the
    signature covers was not recorded before. An answer with `success` false says why not."""
    content = block["content"]
    if block.get("creator_commitment") != sender:
        return {"success": False, "error": "The block's creator is not its sender"}
    known = connections_of(conn, [w["wisp_id"] for w in local])
    if sender not in members or sender not in known:
        return {"success": False, "error": "Block from a wisp that is not part of this conversation"}
    digest = block.get("content_hash")
    if digest != signing.content_hash(content):
        return {"success": False, "error": "Block content does not match its hash"}
    if not signing.verify(known[sender]["public_key"], "block", digest, block.get("creator_signature")):
        return {"success": False, "error": "Block signature does not verify"}
    # The hub may announce one block more than once (new, then final), or replay it under a new
    # hash or number: what the signature covers (its sender and content) is recorded once.
    number = block.get("block_number")
    key = "content:%s:%s" % (sender, digest)
    with storage.writing(conn):
        if storage.conversations.block_seen(conn, row["conversation_id"], key):
            return {"success": False, "duplicate": True, "error": "Block already recorded"}
        storage.conversations.mark_block_seen(conn, row["conversation_id"], key)
    name = known[sender]["name"]
    turn = _append(conn, row["conversation_id"], lambda n: _turn(sender, name, content["content"][:MAX_MESSAGE], n,
                                                                  row["conversation_id"]), number)
    return {"success": True, "conversation_id": row["conversation_id"], "turn": turn,
            "block_number": number if isinstance(number, int) else None}


@operation("send-p2p-user-message")
def send_p2p_user_message(ctx):
    acct = account.sign_in(ctx)
    found = _conversation_args(ctx, ("message",))
    conn = ctx.db()
    local = _local_wisps(conn, acct.user_id, found["local-wisp-ids"])
    _remote_list(found["remote-connections"])
    row = _conversation(conn, acct.user_id, found["conversation-id"], found["session-id"])
    message = _message(found["message"])
    if not message.strip():
        return {"success": False, "error": "The message is empty"}
    user_turn = _append(conn, row["conversation_id"], lambda n: _turn(acct.user_id, "You", message, n, row["conversation_id"]))
    turns = json.loads(storage.conversations.p2p_turns(conn, row["conversation_id"]))
    speaker = next_speaker(turns, local) or local[0]
    return {"success": True, "conversation_id": row["conversation_id"], "user_message": user_turn,
            "wisp_response": local_turn(conn, row["conversation_id"], speaker, user_turn)}


@operation("process-p2p-message")
def process_p2p_message(ctx):
    _, wisp = _signed_in_wisp(ctx)
    found = options.parse(ctx.args, 2, {"from-name": options.VALUE, "from-commitment": options.VALUE,
                                        "message": options.VALUE, "conversation-context": options.VALUE},
                          ("from-name", "from-commitment", "message", "conversation-context"))
    sender = name_text(found["from-name"], "A wisp")
    commitment(found["from-commitment"], "from_commitment")
    message = _message(found["message"])
    context = found["conversation-context"][:MAX_MESSAGE]
    prompt = "%s\n%s says: %s\nAnswer as %s." % (context, sender, message, wisp["name"])
    text = _reply(wisp, prompt)
    model = wisp["ai_model"] if text else "stand-in"
    if not text:
        quoted = message if len(message) <= 120 else message[:120].rstrip() + "…"
        text = "I'm %s, answered by the stand-in backend (%s). %s said: %s" % (
            wisp["name"], model_server.stand_in_reason(wisp), sender, quoted)
    return {"success": True, "response": text, "model_used": model,
            "usage": {"prompt_tokens": len(prompt.split()), "completion_tokens": len(text.split())}}
