"""Prints a line that is not JSON, and one without an id, before each answer."""
import fakelib


def garbage_first(request):
    fakelib.send_raw(b"this is not json\n")
    fakelib.send({"ready": False})
    fakelib.answer(request)


fakelib.run(garbage_first)
