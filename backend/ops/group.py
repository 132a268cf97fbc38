"""Conversations of several of a user's wisps. The backend keeps each conversation (who takes
part, who speaks next, what was said) and produces one turn at a time. Each turn is written to
the speaker's session as a MESSAGE block, in the same store as a single chat, so the group's
blocks show in each wisp's Blocks tab and are anchored or discarded like any other session.

The next speaker is the wisp the last words named, else the participant after the last
speaker in order. After a fixed number of wisp turns without a word from the user the
conversation ends: a continue then answers null."""
import json
import re
import secrets

from wisps_backend import account, calculator, chain, ids, providers, storage, wisp_model
from wisps_backend.account import now_seconds
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import chat, relationships, sessions

TURNS_PER_USER_MESSAGE = 8
_MAX_PARTICIPANTS = 10
_MAX_MESSAGE = 20000
_QUOTED = 160
_CONVERSATION_ID = re.compile(r"conv_[0-9a-f]{16}")
NOT_FOUND = "Conversation not found"
ENDED = "Conversation has ended"

def _conversation_id(text):
    if not isinstance(text, str) or not _CONVERSATION_ID.fullmatch(text):
        raise BackendError(NOT_FOUND)
    return text


def _load(conn, user_id, conversation_id):
    row = storage.conversations.group(conn, _conversation_id(conversation_id), user_id)
    if row is None:
        raise BackendError(NOT_FOUND)
    return row


def _wisps(conn, user_id, wisp_ids):
    return [account.require_wisp(conn, user_id, ids.wisp_id(w)) for w in wisp_ids]


def _participant_filter(text):
    """The page's JSON list of participant ids, or None when not given."""
    if text is None:
        return None
    try:
        value = json.loads(text)
    except ValueError:
        raise BackendError("Participant list must be a JSON array of wisp ids")
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        raise BackendError("Participant list must be a JSON array of wisp ids")
    return value


def _said_since_user(transcript):
    count = 0
    for entry in reversed(transcript):
        if entry["speaker_id"] == "user":
            break
        count += 1
    return count


def _choose_next(wisps, transcript, after):
    """The wisp the latest words address by name (other than the one who said them), else the
    participant after `after` in order."""
    last = transcript[-1]["message"].lower() if transcript else ""
    for w in wisps:
        if w["wisp_id"] != after and re.search(r"\b%s\b" % re.escape(w["name"].lower()), last):
            return w["wisp_id"]
    order = [w["wisp_id"] for w in wisps]
    if after not in order:
        return order[0]
    return order[(order.index(after) + 1) % len(order)]


def _reply(wisp, transcript, names, reason):
    """The speaker's words: the local model server's, else a short stand-in text that answers
    the last thing said."""
    last = transcript[-1] if transcript else None
    heard = ""
    if last is not None:
        heard = last["message"] if len(last["message"]) <= _QUOTED else last["message"][:_QUOTED].rstrip() + "…"
    if providers.provider_of(wisp) == "ollama":
        lines = ["%s: %s" % (e["speaker_name"], e["message"]) for e in transcript[-12:]]
        prompt = ("You are %s in a group conversation with %s. Reply briefly to the conversation so far.\n\n%s\n%s:"
                  % (wisp["name"], ", ".join(names), "\n".join(lines), wisp["name"]))
        reply = wisp_model.reply(wisp, [{"role": "user", "content": prompt}])
        if reply:
            return reply.strip()
    if last is None:
        return "Hello, I'm %s." % wisp["name"]
    who = "you" if last["speaker_id"] == "user" else last["speaker_name"]
    return ("I'm %s, answered by the stand-in backend (%s). Replying to %s: %s"
            % (wisp["name"], reason, who, heard))


def _tool_calls(ctx, conn, wisp, text):
    """The calculator, when the words it answers hold a sum: an ACTION block in the speaker's
    session, tool events while it runs, and the call for the turn's `tool_calls`."""
    found = calculator.sum_in(text)
    if found is None:
        return [], None
    expression, value = found
    parameters = {"expression": expression}
    stamp = now_seconds()
    event = {"wisp_id": wisp["wisp_id"], "speaker_id": wisp["wisp_id"], "action_type": "calculate",
             "timestamp": stamp, "parameters": parameters}
    ctx.tool_event(dict(event, status="in_progress"))
    result = {"success": True, "value": value}
    with storage.writing(conn):
        number = chain.append_session_block(conn, wisp["wisp_id"], "ACTION", {
            "action_type": "calculate", "status": "completed", "parameters": parameters, "result": result},
            timestamp=stamp)
    ctx.tool_event(dict(event, status="completed", result=result, block_number=number))
    ctx.state.chain_watches.notify(wisp["wisp_id"], "block_added", {"block_number": number, "block_type": "ACTION"})
    call = {"action_type": "calculate", "timestamp": stamp, "status": "completed", "parameters": parameters,
            "result": result}
    return [call], "I worked it out with my calculator: %s = %s." % (expression, value)


def _take_turn(ctx, conn, acct, row, speaker_id=None, allowed=None):
    """Produces the next turn of the conversation (its lock held by the caller) and stores it;
    None when the conversation has ended."""
    if row["ended"]:
        return None
    transcript = json.loads(row["transcript"])
    if _said_since_user(transcript) >= TURNS_PER_USER_MESSAGE:
        with storage.writing(conn):
            storage.conversations.end_group(conn, row["conversation_id"])
        return None
    wisp_ids = json.loads(row["wisp_ids"])
    wisps = _wisps(conn, acct.user_id, wisp_ids)
    if allowed is not None:
        kept = [w for w in wisps if w["wisp_id"] in allowed]
        wisps = kept or wisps  # a list naming none of the participants does not silence them all
    speaker_id = speaker_id or row["next_speaker"]
    if speaker_id not in [w["wisp_id"] for w in wisps]:
        last_wisp = next((e["speaker_id"] for e in reversed(transcript) if e["speaker_id"] != "user"), None)
        speaker_id = _choose_next(wisps, transcript, last_wisp)
    speaker = next(w for w in wisps if w["wisp_id"] == speaker_id)
    names = [w["name"] for w in wisps]
    last = transcript[-1] if transcript else None
    # Only the user's words call for a tool: a wisp quoting a sum must not set the next one off.
    asked = last["message"] if last and last["speaker_id"] == "user" else ""
    calls, tool_text = _tool_calls(ctx, conn, speaker, asked)
    message = _reply(speaker, transcript, names, chat.stand_in_reason(conn, acct, speaker))
    if tool_text:
        message = tool_text + " " + message
    turn_number = row["turn_number"] + 1
    stamp = now_seconds()
    transcript.append({"speaker_id": speaker_id, "speaker_name": speaker["name"], "message": message,
                       "turn_number": turn_number, "timestamp": stamp})
    next_id = _choose_next(wisps, transcript, speaker_id)
    heard = "%s: %s" % (last["speaker_name"], last["message"]) if last else ""
    with storage.writing(conn):
        number = chain.append_session_block(conn, speaker_id, "MESSAGE", {
            "message_type": "wisp_to_wisp", "conversation_id": row["conversation_id"], "user_message": heard,
            "wisp_response": message, "turn_number": turn_number, "speaker_name": speaker["name"]},
            timestamp=stamp)
        storage.conversations.advance_group(conn, row["conversation_id"], turn_number, next_id,
                                            json.dumps(transcript, ensure_ascii=False))
        # Every other participant heard the turn: the wisps' relationships with each other grow from it.
        for listener in wisps:
            relationships.record_interaction(conn, speaker_id, listener["wisp_id"], message, number)
    ctx.state.chain_watches.notify(speaker_id, "block_added", {"block_number": number, "block_type": "MESSAGE"})
    turn = {"conversation_id": row["conversation_id"], "turn_number": turn_number, "speaker_id": speaker_id,
            "speaker_name": speaker["name"], "message": message, "voice_model": speaker["voice_model"],
            "timestamp": stamp, "is_final": False, "next_speaker_id": next_id, "block_number": number}
    if calls:
        turn["tool_calls"] = calls
    return turn


def _signed_in(ctx):
    acct = account.sign_in(ctx)
    return acct, ctx.db()


def _check_text(text, what):
    if len(text) > _MAX_MESSAGE:
        raise BackendError("%s is too long (at most %d characters)" % (what, _MAX_MESSAGE))
    return text


@operation("start-multi-wisp-conversation")
def start_conversation(ctx):
    acct, conn = _signed_in(ctx)
    wisp_ids = [w for w in ctx.arg(1, "wisp_ids").split(",") if w]
    prompt = _check_text(ctx.arg(2, "initial_prompt"), "The message")
    mode = ctx.arg(3, "conversation_mode") or "discussion"
    if len(set(wisp_ids)) != len(wisp_ids):
        raise BackendError("A wisp can take part only once")
    if not 2 <= len(wisp_ids) <= _MAX_PARTICIPANTS:
        raise BackendError("A group conversation needs 2 to %d wisps" % _MAX_PARTICIPANTS)
    wisps = _wisps(conn, acct.user_id, wisp_ids)
    if not prompt.strip():
        raise BackendError("The opening message is empty")
    conversation_id = "conv_" + secrets.token_hex(8)
    stamp = now_seconds()
    transcript = [{"speaker_id": "user", "speaker_name": acct.user_id, "message": prompt, "turn_number": 0,
                   "timestamp": stamp}]
    first = _choose_next(wisps, transcript, None)
    with storage.writing(conn):
        storage.conversations.insert_group(conn, conversation_id, acct.user_id, json.dumps(wisp_ids), mode, stamp,
                                           first, json.dumps(transcript, ensure_ascii=False))
    with ctx.state.conversation_locks(conversation_id):
        row = _load(conn, acct.user_id, conversation_id)
        turn = _take_turn(ctx, conn, acct, row)
    return {"success": True, "conversation_id": conversation_id, "participants": wisp_ids, "mode": mode,
            "first_response": turn}


@operation("continue-multi-wisp-conversation")
def continue_conversation(ctx):
    acct, conn = _signed_in(ctx)
    conversation_id = ctx.arg(1, "conversation_id")
    ctx.arg(2, "skip_tools")  # the stand-in's only tool is the calculator, cheap enough to keep
    allowed = _participant_filter(ctx.optional_arg(3))
    with ctx.state.conversation_locks(_conversation_id(conversation_id)):
        row = _load(conn, acct.user_id, conversation_id)
        return _take_turn(ctx, conn, acct, row, allowed=allowed)


@operation("inject-multi-wisp-user-message")
def inject_user_message(ctx):
    acct, conn = _signed_in(ctx)
    conversation_id = ctx.arg(1, "conversation_id")
    message = _check_text(ctx.arg(2, "message"), "The message")
    if not message.strip():
        raise BackendError("The message is empty")
    with ctx.state.conversation_locks(_conversation_id(conversation_id)):
        row = _load(conn, acct.user_id, conversation_id)
        if row["ended"]:
            raise BackendError(ENDED)
        transcript = json.loads(row["transcript"])
        stamp = now_seconds()
        transcript.append({"speaker_id": "user", "speaker_name": acct.user_id, "message": message,
                           "turn_number": row["turn_number"] + 1, "timestamp": stamp})
        wisps = _wisps(conn, acct.user_id, json.loads(row["wisp_ids"]))
        # A wisp the user names answers next; otherwise the order goes on.
        named = _choose_next(wisps, transcript, None)
        named_directly = any(re.search(r"\b%s\b" % re.escape(w["name"].lower()), message.lower()) for w in wisps)
        next_id = named if named_directly else row["next_speaker"]
        with storage.writing(conn):
            storage.conversations.advance_group(conn, conversation_id, row["turn_number"] + 1, next_id,
                                                json.dumps(transcript, ensure_ascii=False))
    return {"success": True, "conversation_id": conversation_id, "turn_number": row["turn_number"] + 1,
            "next_speaker_id": next_id}


def _excluded(text):
    text = text.strip()
    if text.startswith("["):
        value = _participant_filter(text)
    else:
        value = [w.strip() for w in text.split(",")]
    return {w for w in value if w}


@operation("run-background-turns")
def run_background_turns(ctx):
    """One turn from each participant not excluded, in order."""
    acct, conn = _signed_in(ctx)
    conversation_id = ctx.arg(1, "conversation_id")
    excluded = _excluded(ctx.arg(2, "exclude_wisp_ids"))
    turns = []
    with ctx.state.conversation_locks(_conversation_id(conversation_id)):
        row = _load(conn, acct.user_id, conversation_id)
        for wisp_id in json.loads(row["wisp_ids"]):
            if wisp_id in excluded:
                continue
            turn = _take_turn(ctx, conn, acct, row, speaker_id=wisp_id)
            if turn is None:
                break
            turns.append(turn)
            row = _load(conn, acct.user_id, conversation_id)
    return {"success": True, "conversation_id": conversation_id, "turns": turns}


@operation("lock-in-multi-wisp-response")
def lock_in_response(ctx):
    """Marks a turn as the conversation's answer: the one said at `timestamp`, or the latest wisp
    turn for -1 (among the participants given, when a list is given)."""
    acct, conn = _signed_in(ctx)
    conversation_id = ctx.arg(1, "conversation_id")
    try:
        stamp = int(ctx.arg(2, "timestamp"))
    except ValueError:
        raise BackendError("timestamp must be an integer")
    allowed = _participant_filter(ctx.flag("--participant-ids"))
    with ctx.state.conversation_locks(_conversation_id(conversation_id)):
        row = _load(conn, acct.user_id, conversation_id)
        turns = [e for e in json.loads(row["transcript"]) if e["speaker_id"] != "user"
                 and (allowed is None or e["speaker_id"] in allowed)]
        chosen = turns[-1] if (stamp == -1 and turns) else next((e for e in turns if e["timestamp"] == stamp), None)
        if chosen is None:
            return {"success": False, "conversation_id": conversation_id, "error": "No such turn to lock in"}
        with storage.writing(conn):
            storage.conversations.lock_group_turn(conn, conversation_id, chosen["turn_number"])
    return {"success": True, "conversation_id": conversation_id, "locked_in": chosen}


@operation("end-multi-wisp-conversation")
def end_conversation(ctx):
    """Ends the conversation; with anchoring, every participant's session becomes permanent blocks."""
    acct, conn = _signed_in(ctx)
    conversation_id = ctx.arg(1, "conversation_id")
    anchor = ctx.arg(2, "anchor")
    if anchor not in ("true", "false"):
        raise BackendError("anchor must be true or false")
    with ctx.state.conversation_locks(_conversation_id(conversation_id)):
        row = _load(conn, acct.user_id, conversation_id)
        with storage.writing(conn):
            storage.conversations.end_group(conn, conversation_id)
        anchored = {}
        if anchor == "true":
            for wisp in _wisps(conn, acct.user_id, json.loads(row["wisp_ids"])):
                answer = sessions.anchor(acct, conn, wisp)
                anchored[wisp["wisp_id"]] = answer.get("anchored_count", 0)
    return {"success": True, "conversation_id": conversation_id, "ended": True, "anchored": anchored}


@operation("get-next-speaker")
def get_next_speaker(ctx):
    acct, conn = _signed_in(ctx)
    row = _load(conn, acct.user_id, ctx.arg(1, "conversation_id"))
    wisps = {w["wisp_id"]: w for w in _wisps(conn, acct.user_id, json.loads(row["wisp_ids"]))}
    speaker = None if row["ended"] else row["next_speaker"]
    return {"success": True, "conversation_id": row["conversation_id"], "next_speaker_id": speaker,
            "next_speaker_name": wisps[speaker]["name"] if speaker in wisps else None, "ended": bool(row["ended"])}
