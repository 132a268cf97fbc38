"""A user's settings documents: memory recall, decisions and onboarding, plus the local voice
models' files.

A change to a document is a partial document merged into the stored one. Every field is checked
against its kind and range before anything is written: a bad change is refused whole."""
import json
import os

from wisps_backend import account, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

# name -> (kind, minimum, maximum, default); kind float, int or bool.
MEMORY_FIELDS = {
    "recall_threshold": (float, 0, 100, 15),
    "max_recalls": (int, 1, 20, 5),
    "decay_rate": (float, 0.01, 1, 0.1),
    "semantic_weight": (float, 0, 1, 0.4),
    "keyword_weight": (float, 0, 1, 0.3),
    "temporal_weight": (float, 0, 1, 0.15),
    "relationship_weight": (float, 0, 1, 0.1),
}
DECISION_FIELDS = {
    "trust_threshold": (int, 0, 100, 70),
    "expertise_threshold": (int, 0, 100, 60),
    "collaboration_threshold": (int, 0, 100, 65),
    "confidence_threshold": (int, 0, 100, 60),
    "humility_threshold": (int, 0, 100, 70),
    "metric_influence": (int, 0, 100, 70),
    "validation_strictness": (int, 0, 100, 50),
    "max_antagonism": (int, 0, 100, 30),
    "max_distrust": (int, 0, 100, 40),
    "max_betrayal": (int, 0, 100, 10),
    "enable_auto_temperature": (bool, None, None, True),
    "enable_validation_layer": (bool, None, None, True),
    "enable_metric_tools": (bool, None, None, True),
    "auto_thresholds": (bool, None, None, False),
}


def _defaults(fields):
    return {name: spec[3] for name, spec in fields.items()}


def _load(conn, user_id, name, default):
    stored = storage.accounts.document(conn, user_id, name)
    value = dict(default)
    if stored is not None:
        value.update(json.loads(stored))
    return value


def _store(conn, user_id, name, value):
    storage.accounts.put_document(conn, user_id, name, json.dumps(value))


def checked_changes(text, fields):
    """The partial document in `text`, each field checked; BackendError names the first bad one."""
    try:
        changes = json.loads(text)
    except ValueError:
        raise BackendError("The configuration is not valid JSON") from None
    if not isinstance(changes, dict):
        raise BackendError("The configuration must be a JSON object")
    for name, value in changes.items():
        if name not in fields:
            raise BackendError("Unknown configuration field: %s" % name)
        kind, low, high, _ = fields[name]
        if kind is bool:
            if not isinstance(value, bool):
                raise BackendError("%s must be true or false" % name)
            continue
        if isinstance(value, bool) or not isinstance(value, (int, float)) or (kind is int and value != int(value)):
            raise BackendError("%s must be %s" % (name, "a whole number" if kind is int else "a number"))
        if not low <= value <= high:
            raise BackendError("%s must be between %s and %s" % (name, low, high))
        changes[name] = kind(value)
    return changes


def _get(ctx, name, fields):
    user_id = account.known_user(ctx)
    return {"success": True, "config": _load(ctx.db(), user_id, name, _defaults(fields))}


def _update(ctx, name, fields):
    user_id = account.known_user(ctx)
    changes = checked_changes(ctx.arg(1, "config_json"), fields)
    conn = ctx.db()
    with storage.writing(conn):
        value = _load(conn, user_id, name, _defaults(fields))
        value.update(changes)
        _store(conn, user_id, name, value)
    return {"success": True, "config": value}


@operation("get-memory-config")
def get_memory_config(ctx):
    return _get(ctx, "memory_config", MEMORY_FIELDS)


@operation("update-memory-config")
def update_memory_config(ctx):
    return _update(ctx, "memory_config", MEMORY_FIELDS)


@operation("get-decision-config")
def get_decision_config(ctx):
    return _get(ctx, "decision_config", DECISION_FIELDS)


@operation("update-decision-config")
def update_decision_config(ctx):
    return _update(ctx, "decision_config", DECISION_FIELDS)


# --- onboarding

ONBOARDING_DEFAULT = {"show_tutorials": True, "seen_tutorials": []}


def _onboarding(ctx, change=None):
    user_id = account.known_user(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        value = _load(conn, user_id, "onboarding", ONBOARDING_DEFAULT)
        if change:
            change(value)
            _store(conn, user_id, "onboarding", value)
    return dict(value, success=True)


@operation("get-onboarding-preferences")
def get_onboarding_preferences(ctx):
    return _onboarding(ctx)


@operation("mark-tutorial-seen")
def mark_tutorial_seen(ctx):
    tab = ctx.arg(1, "tab_name")
    return _onboarding(ctx, lambda v: v["seen_tutorials"].append(tab) if tab not in v["seen_tutorials"] else None)


@operation("reset-tutorial")
def reset_tutorial(ctx):
    tab = ctx.arg(1, "tab_name")
    return _onboarding(ctx, lambda v: v.update(seen_tutorials=[t for t in v["seen_tutorials"] if t != tab]))


@operation("reset-all-tutorials")
def reset_all_tutorials(ctx):
    return _onboarding(ctx, lambda v: v.update(seen_tutorials=[]))


@operation("update-show-tutorials")
def update_show_tutorials(ctx):
    show = ctx.arg(1, "show")
    if show not in ("true", "false"):
        raise BackendError('show must be "true" or "false"')
    return _onboarding(ctx, lambda v: v.update(show_tutorials=show == "true"))


# --- local voice-model files

# status key -> (folder under voice-models/, name shown)
VOICE_MODELS = [
    ("kokoro_installed", "kokoro", "Kokoro TTS 82M"),
    ("sentence_transformers_installed", "sentence-transformers", "Sentence Transformers"),
    ("whisper_installed", "whisper", "Whisper STT"),
]



def _models_dir(ctx):
    return os.path.join(ctx.data_dir, "voice-models")


def _installed(folder):
    return os.path.isdir(folder) and bool(os.listdir(folder))


@operation("check-local-tts-models")
def check_local_tts_models(ctx):
    models_dir = _models_dir(ctx)
    return {key: _installed(os.path.join(models_dir, folder)) for key, folder, _ in VOICE_MODELS}


@operation("update-local-tts-models")
def update_local_tts_models(ctx):
    """Downloads the models again and answers with what was updated and what failed. The stand-in
    has no download source: a model whose files are present is kept as it is, and a missing one
    is an error rather than faked."""
    models_dir = _models_dir(ctx)
    errors = ["%s: no download source is available to the stand-in backend" % name
              for _, folder, name in VOICE_MODELS if not _installed(os.path.join(models_dir, folder))]
    return {"success": not errors, "updated": [], "errors": errors}


# --- Google speech credentials path

NO_PATH = "none"  # the page's word for clearing the path


@operation("get-google-tts-path")
def get_google_tts_path(ctx):
    user_id = account.known_user(ctx)
    return {"path": _load(ctx.db(), user_id, "google_tts", {"path": None})["path"]}


@operation("set-google-tts-path")
def set_google_tts_path(ctx):
    """Stores the path as typed; the file is the speech service's to read, not checked here."""
    user_id = account.known_user(ctx)
    path = ctx.arg(1, "path")
    if any(ord(ch) < 0x20 for ch in path):
        return {"success": False, "path": None, "error": "The path contains control characters"}
    value = None if path.strip() in ("", NO_PATH) else path
    conn = ctx.db()
    with storage.writing(conn):
        _store(conn, user_id, "google_tts", {"path": value})
    return {"success": True, "path": value, "error": None}


# --- GPU acceleration: the stand-in runs on the CPU and has no CUDA build to install

NO_GPU = "No NVIDIA GPU detected: GPU acceleration cannot be installed on this machine"


@operation("check-gpu-acceleration")
def check_gpu_acceleration(ctx):
    return {"success": True, "gpu_detected": False, "gpu_name": None, "gpu_vram_gb": None, "driver_version": None,
            "cuda_available": False, "torch_version": None, "torch_cuda_version": None,
            "upgrade_available": False, "is_frozen": False}


@operation("install-gpu-acceleration")
def install_gpu_acceleration(ctx):
    return {"success": False, "install_id": None, "error": NO_GPU}


@operation("get-gpu-install-progress")
def get_gpu_install_progress(ctx):
    return {"success": False, "status": "failed", "error": "No installation with this id"}


@operation("uninstall-gpu-acceleration")
def uninstall_gpu_acceleration(ctx):
    return {"success": False, "error": "GPU acceleration is not installed"}
