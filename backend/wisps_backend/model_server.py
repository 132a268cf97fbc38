"""Where the local model server answers: WISPS_MODEL_SERVER, the same setting the app reads, or
127.0.0.1:11434."""
import os

from .providers import provider_of

DEFAULT = "http://127.0.0.1:11434"


def address():
    return (os.environ.get("WISPS_MODEL_SERVER") or DEFAULT).rstrip("/")


def stand_in_reason(wisp):
    """Why the stand-in answers in place of the wisp's model, said in its canned replies: the
    stand-in reaches a local model server only, never a cloud provider."""
    provider = provider_of(wisp)
    if provider == "ollama":
        return ("no model server is running: install Ollama from https://ollama.com and pull %s"
                % (wisp["ai_model"] or "a model"))
    return "it does not call cloud providers such as %s: pick an Ollama (local) model" % provider
