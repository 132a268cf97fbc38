"""A wisp's own model at the local model server's chat endpoint (model_server.address()): a call
that a stop can end, or its whole reply. Chat turns, group turns and social judgements all ask
here."""
from . import model_call, model_server

MODEL_SERVER = model_server.address()
# Below the app's time-out for most calls (60 s): the backend gives up first and closes the model
# connection, rather than reading on for an answer nobody waits for.
DEFAULT_DEADLINE_S = 50


def open_call(wisp, messages, deadline_s):
    """The open call for the chat `messages`; ModelUnavailable when the server does not take it."""
    return model_call.ModelCall(MODEL_SERVER, "/api/chat", {"model": wisp["ai_model"], "messages": messages},
                                deadline_s)


def reply(wisp, messages, deadline_s=DEFAULT_DEADLINE_S):
    """The local model server's answer to the chat `messages` (cut and noted when too long), or
    None when it does not answer."""
    try:
        return model_call.whole_reply(open_call(wisp, messages, deadline_s)) or None
    except model_call.ModelUnavailable:
        return None
