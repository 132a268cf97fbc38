"""Answers every request at once with what it received."""
import fakelib

fakelib.run(fakelib.answer)
