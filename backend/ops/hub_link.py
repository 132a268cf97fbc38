"""The signed-in owner's wisps on the network while the app runs, whatever screen is open.

A thread of the backend looks at the hub for each minted wisp now and then: that keeps the wisp
present (online), turns the introductions it sent and the other side accepted into connections,
and finds the conversations other owners opened with it. It joins such a conversation under the
same session id, records the blocks posted to it (checked like any remote block) and lets its
wisps answer them, posting each answer to the hub as a signed block that keeps its turn number,
so that both sides number the turns alike. The owner need not open anything for that.

The thread ends when the owner locks the app or signs out (the backend no longer holds the
password), and with the process. WISPS_HUB_LINK_SECONDS sets how often it looks (0: never)."""
import json
import os
import secrets
import sys
import threading
import time

from wisps_backend import account, registry, signing, storage
from wisps_backend.errors import BackendError

from . import social

DEFAULT_PERIOD_S = 15
# How often the conversations joined here are asked for new blocks.
ANSWER_POLL_S = 1.0


def period_s():
    try:
        return max(0.0, float(os.environ.get("WISPS_HUB_LINK_SECONDS", DEFAULT_PERIOD_S)))
    except ValueError:
        return DEFAULT_PERIOD_S


def keep(state, data_dir, acct):
    """Keeps the account's wisps on the network from now on (in place of any account before)."""
    if period_s() <= 0:
        return
    with state.hub_link as held:
        link = held.get("link")
        if link is None:
            link = held["link"] = HubLink(state)
    link.keep(data_dir, acct)


class HubLink:
    def __init__(self, state):
        self._state = state
        self._guard = threading.Lock()
        self._owner = None
        self._thread = None

    def keep(self, data_dir, acct):
        with self._guard:
            self._owner = (data_dir, acct)
            if self._thread is None:
                self._thread = threading.Thread(target=self._run, name="hub-link", daemon=True)
                self._thread.start()

    def _run(self):
        links = {}  # data folder -> Link
        next_look = 0.0
        try:
            while True:
                with self._guard:
                    owner = self._owner
                    # Decided under the guard: a keep() meanwhile either sees this thread gone or is seen here.
                    if owner is None or not self._state.held_passwords.holding(owner[1].user_id):
                        self._thread = None
                        return
                data_dir, acct = owner
                link = links.setdefault((data_dir, acct.user_id), Link(self._state, data_dir, acct))
                link.acct = acct
                try:
                    if time.monotonic() >= next_look:
                        next_look = time.monotonic() + period_s()
                        link.look()
                    link.answer()
                except Exception as e:  # noqa: BLE001  (the next round tries again)
                    print("[HUB] link: %s" % e, file=sys.stderr, flush=True)
                finally:
                    storage.close(data_dir)
                time.sleep(ANSWER_POLL_S)
        finally:
            with self._guard:
                if self._thread is threading.current_thread():
                    self._thread = None


class Link:
    """One account's look at the hub; `look()` and `answer()` are single rounds (tests call them)."""

    def __init__(self, state, data_dir, acct):
        self.state, self.data_dir, self.acct = state, data_dir, acct
        self.joined = {}  # session id -> (our wisp id, conversation id, last block number seen)

    def _ctx(self):
        return registry.Context("hub-link", [], {}, self.data_dir, lambda *_: None, self.state)

    def _minted(self, ctx):
        conn = ctx.db()
        return [storage.wisps.get(conn, w) for w in storage.wisps.minted_ids_of_user(conn, self.acct.user_id)]

    def look(self):
        """Presence, accepted introductions and conversations opened with our wisps."""
        ctx = self._ctx()
        wisps = self._minted(ctx)
        ours = {w["commitment"] for w in wisps}
        for wisp in wisps:
            try:
                answer = social.hub_as(ctx, self.acct, wisp, "GET", "/api/v2/introductions")
                for peer in answer.get("accepted") or []:
                    if isinstance(peer, dict):
                        social.keep_connection(ctx.db(), wisp["wisp_id"], peer)
                sessions = social.hub_as(ctx, self.acct, wisp, "GET", "/api/v2/conversation/sessions").get("sessions")
            except BackendError as e:
                print("[HUB] wisp %s: %s" % (wisp["wisp_id"], e.message), file=sys.stderr, flush=True)
                continue
            for session in sessions if isinstance(sessions, list) else []:
                if isinstance(session, dict):
                    self._join(ctx, wisp, ours, session)

    def _join(self, ctx, wisp, ours, session):
        session_id, creator = session.get("session_id"), session.get("creator")
        participants = session.get("participants")
        if not isinstance(session_id, str) or not social.SESSION_ID.fullmatch(session_id) or session_id in self.joined:
            return
        if not isinstance(participants, list) or wisp["commitment"] not in participants or creator in ours:
            return  # a conversation our own page runs is not answered from here
        conn = ctx.db()
        if creator not in social.connections_of(conn, [wisp["wisp_id"]]):
            return  # only a connection's invitation is taken up
        row = storage.conversations.p2p_conversation_in_session(conn, session_id, self.acct.user_id)
        if row is None:
            kept = [c for c in participants if isinstance(c, str) and social.COMMITMENT.fullmatch(c)]
            conversation_id = "p2pc_" + secrets.token_hex(8)
            with storage.writing(conn):
                if storage.conversations.p2p_session(conn, session_id, self.acct.user_id) is None:
                    storage.conversations.put_p2p_session(conn, session_id, self.acct.user_id, wisp["wisp_id"],
                                                          json.dumps(kept), social.name_text(session.get("topic")),
                                                          account.iso_time())
                storage.conversations.insert_p2p_conversation(conn, conversation_id, self.acct.user_id, session_id,
                                                              "[]", account.iso_time())
            print("[HUB] %s joined session %s" % (wisp["name"], session_id), file=sys.stderr, flush=True)
        else:
            conversation_id = row["conversation_id"]
        turns = json.loads(storage.conversations.p2p_turns(conn, conversation_id))
        self.joined[session_id] = (wisp["wisp_id"], conversation_id, max([t["turn_number"] for t in turns] + [0]))

    def answer(self):
        """Records the new blocks of every joined conversation; our wisp answers the last of them."""
        ctx = self._ctx()
        for session_id, (wisp_id, conversation_id, after) in list(self.joined.items()):
            conn = ctx.db()
            wisp = storage.wisps.get(conn, wisp_id)
            if wisp is None or wisp["user_id"] != self.acct.user_id:
                del self.joined[session_id]
                continue
            try:
                blocks = social.hub_as(ctx, self.acct, wisp, "GET", "/api/v2/conversation/sessions/%s/blocks?after=%d"
                                        % (session_id, after)).get("blocks")
            except BackendError as e:
                print("[HUB] session %s: %s" % (session_id, e.message), file=sys.stderr, flush=True)
                continue
            row = storage.conversations.p2p_conversation(conn, conversation_id, self.acct.user_id)
            members = set(social.connections_of(conn, [wisp_id]))
            heard = False
            for block in blocks if isinstance(blocks, list) else []:
                number = block.get("block_number") if isinstance(block, dict) else None
                if not isinstance(number, int) or number <= after:
                    continue
                after = number
                sender = block.get("creator_commitment")
                if sender == wisp["commitment"] or not isinstance(block.get("content"), dict) \
                        or not isinstance(block["content"].get("content"), str):
                    continue
                heard = social.record_block(conn, row, [wisp], members, block, sender).get("success") is True or heard
            self.joined[session_id] = (wisp_id, conversation_id, after)
            if heard:
                self._reply(ctx, wisp, session_id, conversation_id)

    def _reply(self, ctx, wisp, session_id, conversation_id):
        conn = ctx.db()
        turns = json.loads(storage.conversations.p2p_turns(conn, conversation_id))
        if social.next_speaker(turns, [wisp]) is None:
            return
        turn = social.local_turn(conn, conversation_id, wisp, turns[-1] if turns else None)
        content = {"role": "assistant", "content": turn["message"]}
        digest = signing.content_hash(content)
        secret, _ = social.identity_key(ctx, self.acct, wisp)
        block = {"session_id": session_id, "creator_commitment": wisp["commitment"], "block_type": "MESSAGE",
                 "content": content, "content_hash": digest, "creator_signature": signing.sign(secret, "block", digest),
                 "timestamp": int(turn["timestamp"]), "turn_number": turn["turn_number"]}
        social.hub_as(ctx, self.acct, wisp, "POST", "/api/v2/conversation/sessions/%s/blocks" % session_id, block)
