"""One turn of conversation with a wisp, whole or streamed, and what goes with it: stopping a
streamed turn, looking at an image and keeping one. The reply comes from the local model server
when one answers (model_server.address()), otherwise from a short canned text that says it is the
stand-in. A turn whose message holds a sum uses the calculator tool: an ACTION block in the
session and tool events, before the reply."""
import base64
import binascii
import json
import os
import re
import struct
import threading
import time
import urllib.error
import urllib.parse

from wisps_backend import (account, api_keys, calculator, chain, deadline_http, ids, model_call, model_server, providers,
                           speech, storage, turn_context, wisp_model)
from wisps_backend.account import now_seconds
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation
from . import model_policy, relationships
from .voice import wisp_voice

_MODEL_TIMEOUT_S = 120
_CANNED_TOKEN_PAUSE_S = 0.02  # so a canned reply streams in as a model's would
_MAX_IMAGE_TEXT = 30 * 1024 * 1024
_MAX_SAVED_IMAGE = 20 * 1024 * 1024
# A saved image's download, all of it: below the app's 60 s for the call, so the backend gives up
# first. A server that drips its answer never trips the wait for one read alone.
DOWNLOAD_DEADLINE_S = 50
_DOWNLOAD_READ_TIMEOUT_S = 20
INTERRUPTED = "*[interrupted]*"


_QUOTED = 200  # of the user's message in a canned reply: a huge message must not make a huge reply


def _canned_reply(wisp, message, reason):
    quoted = message if len(message) <= _QUOTED else message[:_QUOTED].rstrip() + "…"
    return "I'm %s, answered by the stand-in backend (%s). You said: %s" % (wisp["name"], reason, quoted)


# Below the app's time-out for a chat turn (300 s): the backend gives up first and closes the model
# connection, rather than reading on for a turn nobody waits for.
TURN_DEADLINE_S = 280


def conversation(conn, acct, wisp, message):
    """The chat endpoint's messages for a turn: what the context preview shows, then the new
    message."""
    return turn_context.model_messages(conn, acct, wisp, turn_context.gather(conn, acct, wisp), message)


def stand_in_reason(conn, acct, wisp):
    """Why the stand-in answers in place of the wisp's model. For a cloud model without a saved
    key, that the key is missing and where to add it."""
    provider = providers.provider_of(wisp)
    if provider == "ollama" or api_keys.stored(conn, acct, provider):
        return model_server.stand_in_reason(wisp)
    return ("no %s API key is saved, so %s cannot answer: add the key in Settings → API Keys"
            % (model_policy.provider_label(provider), wisp["ai_model"]))


def _model_tokens(wisp, messages, on_call=None):
    """The model server's reply token by token; None when it does not answer at all. `on_call`
    is handed the open call, so that a stop can end it."""
    if providers.provider_of(wisp) != "ollama":
        return None
    try:
        call = wisp_model.open_call(wisp, messages, TURN_DEADLINE_S)
    except model_call.ModelUnavailable:
        return None
    if on_call is not None:
        on_call(call)
    return call.tokens()


def _canned_tokens(text):
    # The first word at once, the pause between words: a model's first token is what the user waits for.
    for i, word in enumerate(re.findall(r"\S+\s*", text)):
        if i:
            time.sleep(_CANNED_TOKEN_PAUSE_S)
        yield word


# ---- the calculator tool ----

def _use_tools(ctx, conn, wisp, message):
    """Runs the tools the message calls for; returns what they found, for the reply."""
    found = calculator.sum_in(message)
    if found is None:
        return None
    expression, value = found
    parameters = {"expression": expression}
    ctx.tool_event({"wisp_id": wisp["wisp_id"], "action_type": "calculate", "status": "in_progress",
                    "parameters": parameters})
    result = {"success": True, "value": value}
    with storage.writing(conn):
        number = chain.append_session_block(conn, wisp["wisp_id"], "ACTION", {
            "action_type": "calculate", "status": "completed", "parameters": parameters, "result": result})
    ctx.tool_event({"wisp_id": wisp["wisp_id"], "action_type": "calculate", "status": "completed",
                    "parameters": parameters, "result": result, "block_number": number})
    ctx.state.chain_watches.notify(wisp["wisp_id"], "block_added", {"block_number": number, "block_type": "ACTION"})
    return "I worked it out with my calculator: %s = %s." % (expression, value)


# ---- turns ----

def _turn(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    return acct, conn, wisp, ctx.arg(2, "message")


def _record(ctx, conn, wisp, message, reply, asked):
    # One transaction for the turn and what it does to the relationship, not waiting for the
    # disk: the reply waits for the commit.
    tokens = {"input_tokens": turn_context.estimated_tokens(asked),
              "output_tokens": turn_context.estimated_tokens([{"content": reply}])}
    tokens["total_tokens"] = tokens["input_tokens"] + tokens["output_tokens"]
    with storage.writing(conn, synced=False):
        number = chain.append_session_message(conn, wisp["wisp_id"], message, reply, extra=tokens)
        relationships.record_owner_exchange(conn, wisp, message, reply)
    ctx.state.chain_watches.notify(wisp["wisp_id"], "block_added", {"block_number": number, "block_type": "MESSAGE"})
    return number


def _answer(wisp, message, reply, number, streaming, total_chunks=None):
    return {"success": True, "wisp_id": wisp["wisp_id"], "wisp_name": wisp["name"], "message": message,
            "response": reply, "timestamp": now_seconds(), "block_number": number,
            "current_model": wisp["ai_model"], "current_provider": providers.provider_of(wisp), "error": None,
            "streaming": streaming, "total_chunks": total_chunks}


@operation("send-message")
def send_message(ctx):
    acct, conn, wisp, message = _turn(ctx)
    asked = conversation(conn, acct, wisp, message)  # before the tools add to the session
    tool_text = _use_tools(ctx, conn, wisp, message)
    reply = wisp_model.reply(wisp, asked, TURN_DEADLINE_S) if providers.provider_of(wisp) == "ollama" else None
    reply = reply or _canned_reply(wisp, message, stand_in_reason(conn, acct, wisp))
    if tool_text:
        reply = tool_text + " " + reply
    return _answer(wisp, message, reply, _record(ctx, conn, wisp, message, reply, asked), False)


class _Stream:
    """The streamed turn running for a wisp, so that a cancel can reach it."""

    def __init__(self):
        self.cancelled = threading.Event()
        self.spoken = 0
        self.call = None  # the open model call, closed by a cancel

    def attach(self, call):
        self.call = call
        if self.cancelled.is_set():
            call.stop()

    def cancel(self):
        self.cancelled.set()
        if self.call is not None:
            self.call.stop()


def _heard(text, spoken):
    heard = text[:max(0, spoken)].rstrip()
    return (heard + "\n\n" + INTERRUPTED) if heard else INTERRUPTED


@operation("send-message-streaming")
def send_message_streaming(ctx):
    acct, conn, wisp, message = _turn(ctx)
    turn = _Stream()
    with ctx.state.streaming_turns as running:
        earlier = running.get(wisp["wisp_id"])
        if earlier is not None:
            earlier.cancel()  # a new turn ends the one still streaming
        running[wisp["wisp_id"]] = turn
    try:
        asked = conversation(conn, acct, wisp, message)
        tool_text = _use_tools(ctx, conn, wisp, message)
        tokens = _model_tokens(wisp, asked, turn.attach)
        if tokens is None:
            tokens = _canned_tokens(_canned_reply(wisp, message, stand_in_reason(conn, acct, wisp)))
        if tool_text:
            tokens = _chain_tokens(_canned_tokens(tool_text + " "), tokens)
        speak = bool(wisp["tts_enabled"])
        voice = wisp_voice(conn, wisp) if speak else None
        text, pending, chunks, held = "", "", 0, None
        base = speech.chunk_base(ctx.data_dir, "stream_" + wisp["wisp_id"])

        def say(sentence, final):
            nonlocal chunks
            chunks += 1
            _speak_chunk(ctx, speech.chunk_path(base, chunks), sentence, chunks, final, voice)

        for token in tokens:
            if turn.cancelled.is_set():
                break
            text += token
            ctx.stream("tts-text-token", {"token": token})
            if not speak:
                continue
            pending += token
            *done, pending = speech.SENTENCE_END.split(pending)
            # The newest sentence waits for the next, so the last chunk can say it is the last.
            for sentence in filter(None, (d.strip() for d in done)):
                if held is not None:
                    say(held, False)
                held = sentence
        if speak and not turn.cancelled.is_set():
            rest = [s for s in (held, pending.strip()) if s]
            for i, sentence in enumerate(rest):
                say(sentence, i == len(rest) - 1)
        ctx.stream("tts-stream-end", {"full_text": text})
        reply = _heard(text, turn.spoken) if turn.cancelled.is_set() else text
        return _answer(wisp, message, reply, _record(ctx, conn, wisp, message, reply, asked), True, chunks or None)
    finally:
        if turn.call is not None:
            turn.call.close()
        with ctx.state.streaming_turns as running:
            if running.get(wisp["wisp_id"]) is turn:
                del running[wisp["wisp_id"]]


def _chain_tokens(first, second):
    yield from first
    yield from second


def _speak_chunk(ctx, path, sentence, index, final, voice=None):
    try:
        speech.synthesize(sentence, path, **(voice or {}))
        ctx.stream("tts-audio-ready", {"audio_path": path, "chunk_index": index, "is_final": final, "error": None,
                                       "sentence_text": sentence})
    except (OSError, speech.SpeechFailed) as e:
        reason = e.message if isinstance(e, speech.SpeechFailed) else e.strerror
        ctx.stream("tts-audio-ready", {"audio_path": None, "chunk_index": index, "is_final": final,
                                       "error": "Speech failed: %s" % reason, "sentence_text": sentence})


@operation("cancel-stream")
def cancel_stream(ctx):
    """Stops the wisp's streamed turn where the user stopped listening. When the turn has already
    ended, its recorded reply is cut to what was heard."""
    conn, wisp, _ = _turn_without_message(ctx)
    try:
        spoken = int(ctx.arg(2, "spoken_chars"))
    except ValueError:
        raise BackendError("spoken_chars must be an integer")
    with ctx.state.streaming_turns as running:
        turn = running.get(wisp["wisp_id"])
        if turn is not None:
            turn.spoken = spoken
            turn.cancel()
    if turn is None:
        with storage.writing(conn):
            last = chain.newest_session_row(conn, wisp["wisp_id"])
            content = json.loads(last["content"]) if last is not None and last["block_type"] == "MESSAGE" else None
            if content and isinstance(content.get("wisp_response"), str) and not content.get("interrupted"):
                content["wisp_response"] = _heard(content["wisp_response"], spoken)
                content["interrupted"] = True
                storage.blocks.set_session_block_content(conn, wisp["wisp_id"], last["block_number"],
                                                         json.dumps(content, ensure_ascii=False))
    return {"success": True, "wisp_id": wisp["wisp_id"], "cancelled": turn is not None, "spoken_chars": spoken}


def _turn_without_message(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    return conn, account.require_wisp(conn, acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id"))), acct


# ---- images ----

def image_kind(data):
    """("png" | "jpeg" | "gif" | "webp", width, height) of an image's bytes; None for anything else."""
    if data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) >= 24:
        return ("png",) + struct.unpack(">II", data[16:24])
    if data[:6] in (b"GIF87a", b"GIF89a") and len(data) >= 10:
        return ("gif",) + struct.unpack("<HH", data[6:10])
    if data[:4] == b"RIFF" and data[8:12] == b"WEBP":
        return ("webp", None, None)
    if data[:2] == b"\xff\xd8":
        i = 2
        while i + 9 <= len(data) and data[i] == 0xFF:
            marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
            if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
                height, width = struct.unpack(">HH", data[i + 5:i + 9])
                return ("jpeg", width, height)
            i += 2 + length
        return ("jpeg", None, None)
    return None


@operation("analyze-image")
def analyze_image(ctx):
    conn, wisp, _ = _turn_without_message(ctx)
    path = ctx.arg(2, "image_path")
    question = ctx.arg(3, "user_message")
    try:
        if os.path.islink(path) or not os.path.isfile(path):
            raise BackendError("Image file not found")
        if os.path.getsize(path) > _MAX_IMAGE_TEXT:
            raise BackendError("Image is too large")
        with open(path, "rb") as f:
            data = base64.b64decode(f.read(), validate=True)
    except (binascii.Error, ValueError):
        return {"success": False, "wisp_id": wisp["wisp_id"], "description": None,
                "error": "The image is not valid base64"}
    except OSError as e:
        raise BackendError("Failed to read image: %s" % e.strerror)
    kind = image_kind(data)
    if kind is None:
        return {"success": False, "wisp_id": wisp["wisp_id"], "description": None,
                "error": "Unsupported image format (PNG, JPEG, GIF or WebP expected)"}
    size = " of %d×%d pixels" % (kind[1], kind[2]) if kind[1] else ""
    description = ("I see a %s image%s. (The stand-in backend has no vision model, so it cannot say more about "
                   "\"%s\".)" % (kind[0].upper(), size, question))
    return {"success": True, "wisp_id": wisp["wisp_id"], "description": description, "error": None}


def _said_by(conn, acct, wisp_id, text):
    """Whether the wisp's own messages (session or chain) name `text`."""
    for row in chain.session_rows(conn, wisp_id):
        if text in row["content"]:
            return True
    for row in storage.blocks.messages(conn, wisp_id):
        if text in json.dumps(chain.block_content(row, acct), ensure_ascii=False):
            return True
    return False


@operation("save-image")
def save_image(ctx):
    """Keeps an image a wisp produced: an http(s) address that one of this wisp's own messages
    names, or a file inside the data folder. Anything else is refused."""
    user_id = account.known_user(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    url = ctx.arg(2, "image_url")
    refused = {"success": False, "wisp_id": wisp["wisp_id"], "file_path": None, "filename": None}
    scheme = urllib.parse.urlsplit(url).scheme.lower()
    if scheme in ("http", "https"):
        if not _said_by(conn, _NoKey(), wisp["wisp_id"], url):
            return dict(refused, error="Refused: the address is not in this wisp's messages")
        data, name = _download(url)
    else:
        root = os.path.realpath(ctx.data_dir)
        real = os.path.realpath(url)
        if not os.path.isabs(url) or os.path.commonpath([root, real]) != root or not os.path.isfile(real):
            return dict(refused, error="Refused: only images inside the data folder can be saved")
        with open(real, "rb") as f:
            data = f.read(_MAX_SAVED_IMAGE + 1)
        name = os.path.basename(real)
    if len(data) > _MAX_SAVED_IMAGE or image_kind(data) is None:
        return dict(refused, error="Not an image, or too large")
    folder = os.path.join(account.wisp_dir(ctx.data_dir, user_id, wisp["wisp_id"]), "images")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    name = re.sub(r"[^A-Za-z0-9._-]", "_", name).lstrip(".") or "image"
    target = os.path.join(folder, "%d_%s" % (time.time_ns(), name))
    with open(target + ".part", "wb") as out:
        out.write(data)
    os.replace(target + ".part", target)
    return {"success": True, "wisp_id": wisp["wisp_id"], "file_path": target, "filename": os.path.basename(target),
            "error": None}


class _NoKey:
    """Sealed permanent blocks stay sealed here: save-image runs without the password."""

    def open_json(self, text):
        raise ValueError("sealed")


def _download(url):
    import http.client

    try:
        data = deadline_http.read(url, _MAX_SAVED_IMAGE, DOWNLOAD_DEADLINE_S, _DOWNLOAD_READ_TIMEOUT_S,
                                  "The image's server")
    except BackendError as e:
        raise BackendError("Failed to download image: %s" % e.message) from None
    except (urllib.error.URLError, OSError, ValueError, http.client.HTTPException) as e:
        raise BackendError("Failed to download image: %s" % e) from None
    return data, os.path.basename(urllib.parse.urlsplit(url).path) or "image"
