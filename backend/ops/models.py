"""AI models and settings: API keys so far.

One key per account and provider, stored sealed under the account's key together with its
provider id (so a sealed key moved to another provider's row does not open). A key is never
written in the clear, logged, or put into an answer or an error text. With no network at hand,
testing a key checks only its form."""
import re

from wisps_backend import account, api_keys, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

# The key value that asks to test the key already stored for the provider.
SAVED = "__SAVED__"

NO_SAVED_KEY = "No API key is saved for this provider"
EMPTY_KEY = "API key cannot be empty"
# No provider's key comes near this; a longer text is a paste gone wrong, refused before sealing.
MAX_KEY_LENGTH = 4096
TOO_LONG = "API key is too long (at most %d characters)" % MAX_KEY_LENGTH
LOOKS_VALID = "Key format looks valid (not checked online by the stand-in backend)"

_PROVIDER = re.compile(r"[a-z0-9][a-z0-9_.-]{0,63}")

# Providers whose keys have a known start: id -> (start, name in messages). A start that another
# provider's keys share (e.g. "sk-") is enough here; this is a plausibility check only.
_STARTS = {
    "openai": ("sk-", "OpenAI"),
    "deepseek": ("sk-", "DeepSeek"),
    "anthropic": ("sk-ant-", "Anthropic"),
    "google": ("AIza", "Google AI"),
    "perplexity": ("pplx-", "Perplexity"),
}
_JWT_PART = re.compile(r"[A-Za-z0-9_-]+")
_JWT_PROVIDERS = ("pinata_jwt", "pinata")


def _provider(ctx):
    value = ctx.arg(1, "provider")
    if not _PROVIDER.fullmatch(value):
        raise BackendError("Invalid provider id")
    return value


def _key_answer(success, error=None):
    return {"success": success, "error": error}


def format_problem(provider, key):
    """Why `key` cannot be a key of `provider` by its form alone, or None when it could be."""
    if not key.strip():
        return "API key is empty"
    if len(key) > MAX_KEY_LENGTH:
        return TOO_LONG
    if any(ch.isspace() or ord(ch) < 0x20 or ord(ch) == 0x7F for ch in key):
        return "API key contains white space or control characters"
    if provider in _STARTS:
        start, name = _STARTS[provider]
        if not key.startswith(start) or len(key) == len(start):
            return '%s keys start with "%s"' % (name, start)
    if provider in _JWT_PROVIDERS:
        parts = key.split(".")
        if len(parts) != 3 or not all(_JWT_PART.fullmatch(part) for part in parts):
            return "Pinata keys are JSON Web Tokens: three parts separated by dots"
    return None


@operation("save-api-key")
def save_api_key(ctx):
    provider = _provider(ctx)
    acct = account.sign_in(ctx)
    api_key = ctx.secret("api_key")
    if not api_key.strip():
        return _key_answer(False, EMPTY_KEY)
    if len(api_key) > MAX_KEY_LENGTH:
        return _key_answer(False, TOO_LONG)
    sealed = api_keys.seal(acct, provider, api_key)  # key derived before the write lock
    conn = ctx.db()
    with account.sealing_write(acct, conn):
        storage.accounts.save_api_key(conn, acct.user_id, provider, sealed, account.iso_time())
    return _key_answer(True)


@operation("validate-api-key")
def validate_api_key(ctx):
    provider = _provider(ctx)
    api_key = ctx.secret("api_key")
    # The app sends the password only when it has one; when it does, it must be the right one.
    if ctx.secret("password", required=False) is not None:
        acct = account.sign_in(ctx)
    else:
        acct = None
        account.known_user(ctx)
    saved = api_key == SAVED
    if saved:
        if acct is None:
            raise BackendError("Missing secret: password")
        api_key = api_keys.stored(ctx.db(), acct, provider)
        if api_key is None:
            return {"valid": False, "message": NO_SAVED_KEY, "details": {"saved_key": True, "checked_online": False}}
    problem = format_problem(provider, api_key)
    return {"valid": problem is None, "message": problem or LOOKS_VALID,
            "details": {"saved_key": saved, "checked_online": False}}


@operation("delete-api-key")
def delete_api_key(ctx):
    provider = _provider(ctx)
    acct = account.sign_in(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        deleted = storage.accounts.delete_api_key(conn, acct.user_id, provider)
    return _key_answer(True) if deleted else _key_answer(False, NO_SAVED_KEY)


@operation("get-configured-api-keys")
def get_configured_api_keys(ctx):
    acct = account.sign_in(ctx)
    return {"providers": storage.accounts.api_key_providers(ctx.db(), acct.user_id)}
