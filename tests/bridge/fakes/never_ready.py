"""Starts but never prints its ready line."""
import fakelib

fakelib.run(fakelib.answer, ready=False)
