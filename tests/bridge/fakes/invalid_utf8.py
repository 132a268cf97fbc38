"""Prints bytes that are not UTF-8 instead of an answer, then waits."""
import fakelib


def broken(request):
    fakelib.send_raw(b'{"id": "' + request["id"].encode() + b'", "result": "\xff\xfe"}\n')


fakelib.run(broken)
