"""Answers every request at once, except "hold", which it never answers."""
import fakelib


def all_but_hold(request):
    if request["command"] != "hold":
        fakelib.answer(request)


fakelib.run(all_but_hold)
