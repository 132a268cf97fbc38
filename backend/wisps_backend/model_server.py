"""Where the local model server answers: WISPS_MODEL_SERVER, the same setting the app reads, or
127.0.0.1:11434."""
import os

DEFAULT = "http://127.0.0.1:11434"


def address():
    return (os.environ.get("WISPS_MODEL_SERVER") or DEFAULT).rstrip("/")
