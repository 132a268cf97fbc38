"""One turn of conversation with a wisp. The reply comes from the local model server when one
answers (model_server.address()), otherwise from a short canned text that says it is the stand-in."""
import json
import urllib.error
import urllib.request

from wisps_backend import account, chain, ids, model_server
from wisps_backend.account import now_seconds
from wisps_backend.registry import operation

MODEL_SERVER = model_server.address()
_MODEL_TIMEOUT_S = 120


def _canned_reply(wisp, message):
    return ("I'm %s, answered by the stand-in backend (no model server is running). You said: %s"
            % (wisp["name"], message))


def _model_reply(wisp, message):
    """The local model server's answer, or None when it does not answer."""
    body = json.dumps({"model": wisp["ai_model"], "prompt": message, "stream": False}).encode("utf-8")
    request = urllib.request.Request(MODEL_SERVER + "/api/generate", data=body,
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=_MODEL_TIMEOUT_S) as answer:
            return json.loads(answer.read().decode("utf-8")).get("response") or None
    except (urllib.error.URLError, OSError, ValueError):
        return None


@operation("send-message")
def send_message(ctx):
    acct = account.sign_in(ctx)
    wisp = account.require_wisp(ctx.db(), acct.user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    message = ctx.arg(2, "message")
    reply = _model_reply(wisp, message) if wisp["ai_provider"] == "ollama" else None
    reply = reply or _canned_reply(wisp, message)
    number = chain.append_session_message(ctx.db(), wisp["wisp_id"], message, reply)
    return {"success": True, "wisp_id": wisp["wisp_id"], "wisp_name": wisp["name"], "message": message,
            "response": reply, "timestamp": now_seconds(), "block_number": number,
            "current_model": wisp["ai_model"], "current_provider": wisp["ai_provider"], "error": None,
            "streaming": False, "total_chunks": None}
