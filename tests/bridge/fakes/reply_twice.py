"""Answers every request twice."""
import fakelib


def twice(request):
    fakelib.answer(request)
    fakelib.answer(request)


fakelib.run(twice)
