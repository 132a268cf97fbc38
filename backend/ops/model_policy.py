"""A wisp's model policy: the catalogue it chooses from, its lock, task preferences, revolver and
autonomous modes with their pools, and the return to its creation (genesis) model.

The policy is one JSON document per wisp. The wisp's own `ai_model` stays the model it uses now;
the genesis model is taken from it the first time the policy is written."""
import json

from wisps_backend import account, deadline_http, ids, model_server, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

MODEL_SERVER = model_server.address()
# The model list is asked for when a settings page opens: a server that does not answer soon is
# left out of it.
LOCAL_MODELS_DEADLINE_S = 5

PROVIDERS = [
    ("venice", "Venice AI"), ("google", "Google (Gemini)"), ("openai", "OpenAI"), ("anthropic", "Anthropic"),
    ("openrouter", "OpenRouter"), ("deepseek", "DeepSeek"), ("xai", "xAI (Grok)"), ("perplexity", "Perplexity"),
    ("ollama", "Ollama (Local)"), ("nanogpt", "NanoGPT"),
]

def provider_label(provider):
    """The provider's name as the user knows it."""
    return dict(PROVIDERS).get(provider, provider)


# Provider -> [(model value, label)], the first being the default. The local server's list is
# read from the server itself.
MODELS = {
    "venice": [("llama-3.3-70b", "Llama 3.3 70B"), ("venice-uncensored", "Venice Uncensored")],
    "google": [("gemini-2.0-flash", "Gemini 2.0 Flash"), ("gemini-1.5-pro", "Gemini 1.5 Pro")],
    "openai": [("gpt-4o", "GPT-4o"), ("gpt-4o-mini", "GPT-4o mini")],
    "anthropic": [("claude-3-5-sonnet-latest", "Claude 3.5 Sonnet"), ("claude-3-5-haiku-latest", "Claude 3.5 Haiku")],
    "openrouter": [("openrouter/auto", "Auto (best for prompt)")],
    "deepseek": [("deepseek-chat", "DeepSeek Chat"), ("deepseek-reasoner", "DeepSeek Reasoner")],
    "xai": [("grok-2-latest", "Grok 2")],
    "perplexity": [("sonar", "Sonar"), ("sonar-pro", "Sonar Pro")],
    "nanogpt": [("chatgpt-4o-latest", "ChatGPT-4o (NanoGPT)")],
}


def _local_models():
    """The local model server's installed models; none when it does not answer quickly."""
    import http.client  # here, not at the top: heavy, and an idle server never needs it

    try:
        data = deadline_http.read(MODEL_SERVER + "/api/tags", 4 << 20, LOCAL_MODELS_DEADLINE_S, 2, "The model server")
        value = json.loads(data.decode("utf-8", "replace"))
    except (OSError, ValueError, http.client.HTTPException, BackendError):
        return []
    models = value.get("models") if isinstance(value, dict) else None
    if not isinstance(models, list):
        return []
    return [m["name"] for m in models if isinstance(m, dict) and isinstance(m.get("name"), str)]


@operation("get-available-models")
def get_available_models(ctx):
    models = {provider: [{"value": value, "label": label, "description": None} for value, label in entries]
              for provider, entries in MODELS.items()}
    models["ollama"] = [{"value": name, "label": name, "description": "Installed on the local model server"}
                        for name in _local_models()]
    defaults = {provider: entries[0]["value"] for provider, entries in models.items() if entries}
    return {"providers": [{"value": v, "label": label} for v, label in PROVIDERS], "models": models,
            "defaults": defaults}


# --- the policy document

def _wisp(ctx, with_password):
    """The (user id, wisp row) the call names, checked as the call's secrets allow."""
    if with_password:
        user_id = account.sign_in(ctx).user_id
    else:
        user_id = account.known_user(ctx)
    wisp_id = ids.wisp_id(ctx.arg(1, "wisp_id"))
    return user_id, account.require_wisp(ctx.db(), user_id, wisp_id)


def policy_of(conn, wisp):
    """The wisp's model policy, with a default for every field it does not store."""
    stored = storage.wisps.model_policy(conn, wisp["wisp_id"])
    policy = json.loads(stored) if stored is not None else {}
    policy.setdefault("genesis_model", wisp["ai_model"])
    policy.setdefault("preferences", {})
    policy.setdefault("model_locked", False)
    policy.setdefault("locked_to", None)
    policy.setdefault("revolver_mode", False)
    policy.setdefault("revolver_mode_pool", [])
    policy.setdefault("autonomous_mode", False)
    policy.setdefault("autonomous_mode_pool", [])
    return policy


def _change(ctx, with_password, change):
    """Applies change(policy, wisp) inside one write and returns its answer."""
    _, wisp = _wisp(ctx, with_password)
    conn = ctx.db()
    with storage.writing(conn):
        wisp = storage.wisps.get(conn, wisp["wisp_id"])
        policy = policy_of(conn, wisp)
        answer = change(policy, wisp, conn)
        storage.wisps.put_model_policy(conn, wisp["wisp_id"], json.dumps(policy))
    return answer


def _flag(ctx, index, field):
    value = ctx.arg(index, field)
    if value not in ("true", "false"):
        raise BackendError('%s must be "true" or "false"' % field)
    return value == "true"


def _pool(ctx):
    text = ctx.arg(2, "pool")
    try:
        pool = json.loads(text)
    except ValueError:
        raise BackendError("The pool is not a JSON list") from None
    if not isinstance(pool, list) or not all(isinstance(entry, str) and entry.strip() for entry in pool):
        raise BackendError("The pool must be a list of non-empty model names")
    return pool


@operation("get-model-preferences")
def get_model_preferences(ctx):
    _, wisp = _wisp(ctx, True)
    policy = policy_of(ctx.db(), wisp)
    return {"success": True, "preferences": policy["preferences"], "current_model": wisp["ai_model"],
            "current_override": policy["locked_to"] if policy["model_locked"] else None,
            "genesis_model": policy["genesis_model"], "model_locked": policy["model_locked"],
            "locked_to": policy["locked_to"], "revolver_mode": policy["revolver_mode"],
            "revolver_mode_pool": policy["revolver_mode_pool"], "autonomous_mode": policy["autonomous_mode"],
            "autonomous_mode_pool": policy["autonomous_mode_pool"], "error": None}


@operation("clear-model-preferences")
def clear_model_preferences(ctx):
    task = ctx.optional_arg(2)

    def change(policy, wisp, conn):
        if task is None:
            policy["preferences"] = {}
        else:
            policy["preferences"].pop(task, None)
        return {"success": True, "message": "Model preferences cleared", "error": None}
    return _change(ctx, False, change)


@operation("set-model-lock")
def set_model_lock(ctx):
    locked = _flag(ctx, 2, "locked")
    model = ctx.optional_arg(3, "").strip()
    if locked and not model:
        return {"success": False, "locked": False, "locked_to": None, "error": "A model is needed to lock to"}

    def change(policy, wisp, conn):
        policy["model_locked"] = locked
        policy["locked_to"] = model if locked else None
        return {"success": True, "locked": locked, "locked_to": policy["locked_to"], "error": None}
    return _change(ctx, True, change)


@operation("reset-model-to-genesis")
def reset_model_to_genesis(ctx):
    def change(policy, wisp, conn):
        genesis = policy["genesis_model"]
        storage.wisps.set_column(conn, wisp["wisp_id"], "ai_model", genesis)
        policy["model_locked"] = False
        policy["locked_to"] = None
        return {"success": True, "genesis_model": genesis, "error": None}
    return _change(ctx, False, change)


def _set_mode(ctx, key, answer_key):
    enabled = _flag(ctx, 2, "enabled")

    def change(policy, wisp, conn):
        policy[key] = enabled
        return {"success": True, answer_key: enabled, "error": None}
    return _change(ctx, True, change)


@operation("set-revolver-mode")
def set_revolver_mode(ctx):
    return _set_mode(ctx, "revolver_mode", "revolver_mode")


@operation("set-autonomous-mode")
def set_autonomous_mode(ctx):
    return _set_mode(ctx, "autonomous_mode", "enabled")


def _set_pool(ctx, key):
    pool = _pool(ctx)

    def change(policy, wisp, conn):
        policy[key] = pool
        return {"success": True, "pool": pool, "error": None}
    return _change(ctx, True, change)


def _get_pool(ctx, key):
    _, wisp = _wisp(ctx, False)
    return {"success": True, "pool": policy_of(ctx.db(), wisp)[key], "error": None}


@operation("set-revolver-mode-pool")
def set_revolver_mode_pool(ctx):
    return _set_pool(ctx, "revolver_mode_pool")


@operation("set-autonomous-mode-pool")
def set_autonomous_mode_pool(ctx):
    return _set_pool(ctx, "autonomous_mode_pool")


@operation("get-revolver-mode-pool")
def get_revolver_mode_pool(ctx):
    return _get_pool(ctx, "revolver_mode_pool")


@operation("get-autonomous-mode-pool")
def get_autonomous_mode_pool(ctx):
    return _get_pool(ctx, "autonomous_mode_pool")
