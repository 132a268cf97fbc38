"""Answers a request nobody made before each real answer."""
import fakelib


def stray_first(request):
    fakelib.send({"id": "req_nobody", "result": "stray"})
    fakelib.answer(request)


fakelib.run(stray_first)
