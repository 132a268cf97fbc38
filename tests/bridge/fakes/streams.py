"""Sends stream lines before each answer: mapped names, a passed-through name, a name that is
not a valid event name, one without data, and one for a request nobody made."""
import fakelib


def with_streams(request):
    rid = request["id"]
    fakelib.send({"id": rid, "stream": "chain_state_event", "data": {"block": 7}})
    fakelib.send({"id": rid, "stream": "tool_call", "data": {"tool": "search"}})
    fakelib.send({"id": rid, "stream": "tts-audio-ready", "data": "clip-1"})
    fakelib.send({"id": rid, "stream": "bad name", "data": 1})
    fakelib.send({"id": rid, "stream": "no-data"})
    fakelib.send({"id": "req_nobody", "stream": "chain_state_event", "data": {"block": 8}})
    fakelib.answer(request)


fakelib.run(with_streams)
