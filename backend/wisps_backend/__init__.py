"""The stand-in for the Wisps backend: real state in SQLite, the app's line protocol."""
import os

BACKEND_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def version():
    with open(os.path.join(BACKEND_DIR, "VERSION"), encoding="utf-8") as f:
        return f.read().strip()
