"""An account's API keys as they rest: one per provider, sealed under the account's key together
with the provider's id, so a sealed key moved to another provider's row does not open."""
from . import sealing, storage
from .errors import BackendError

PINATA_MISSING = "Pinata API key not configured. Add your Pinata JWT in Settings → API Keys."


def seal(acct, provider, api_key):
    """The sealed form of `api_key` for `provider` (derives the account's key when not yet done)."""
    return acct.seal_json({"provider": provider, "api_key": api_key})


def stored(conn, acct, provider):
    """The stored key of `provider`, opened; None when there is none."""
    sealed = storage.accounts.api_key(conn, acct.user_id, provider)
    if sealed is None:
        return None
    try:
        value = acct.open_json(sealed)
        if value["provider"] != provider or not isinstance(value["api_key"], str):
            raise sealing.SealError("sealed for another provider")
    except (sealing.SealError, ValueError, KeyError, TypeError):
        raise BackendError("The saved API key cannot be opened; save it again") from None
    return value["api_key"]


def pinata_token(conn, acct):
    """The account's pinning service key, under either name it may be saved with; else None."""
    for provider in ("pinata_jwt", "pinata"):
        token = stored(conn, acct, provider)
        if token:
            return token
    return None
