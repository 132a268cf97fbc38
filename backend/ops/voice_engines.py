"""Local speech engines and the visualizer settings.

The stand-in has none of the neural engines: Kokoro reports itself missing, the WSL2-hosted server
answers as on a machine that is not Windows, and a Qwen3 model download is refused with the reason
(it has neither the engine nor a source to fetch the models from), so nothing shows progress or a
model that is not there. Models placed in its models folder by hand are listed and can be deleted."""
import json
import os
import shutil

from wisps_backend import account, ids, options, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

QWEN3_MODELS = ("1.7B-CustomVoice", "1.7B-VoiceDesign", "1.7B-Base", "0.6B-CustomVoice", "0.6B-Base")
VARIANTS = ("1.7B", "0.6B")
NO_DOWNLOADS = ("Qwen3 models cannot be downloaded here: the stand-in backend has no Qwen3 engine and no "
                "download source; speech uses espeak-ng")


def _models_dir(data_dir):
    return os.path.join(data_dir, "models", "qwen3")


def _model_name(value):
    if value not in QWEN3_MODELS:
        raise BackendError("Unknown model: %s" % value)
    return value


def _downloaded(data_dir):
    folder = _models_dir(data_dir)
    return [name for name in QWEN3_MODELS
            if os.path.isdir(os.path.join(folder, name)) and os.listdir(os.path.join(folder, name))]


def _prefs(conn, user_id):
    stored = storage.accounts.document(conn, user_id, "qwen3")
    prefs = {"model_variant": "1.7B", "use_flash_attention": False}
    if stored is not None:
        prefs.update(json.loads(stored))
    return prefs


@operation("check-qwen3-status")
def check_qwen3_status(ctx):
    user_id = account.known_user(ctx)
    prefs = _prefs(ctx.db(), user_id)
    return {"success": True, "installed": False, "engine": "stand-in (espeak-ng)",
            "model_variant": prefs["model_variant"], "use_flash_attention": prefs["use_flash_attention"],
            "models_downloaded": _downloaded(ctx.data_dir), "error": None}


@operation("download-qwen3-model")
def download_qwen3_model(ctx):
    account.known_user(ctx)
    try:
        model = _model_name(ctx.arg(1, "model_name"))
    except BackendError as e:
        return {"success": False, "download_id": None, "error": e.message}
    if model in _downloaded(ctx.data_dir):
        return {"success": False, "download_id": None, "error": "%s is already downloaded" % model}
    return {"success": False, "download_id": None, "error": NO_DOWNLOADS}


# No download ever starts, so no id is ever known.
@operation("get-qwen3-download-progress")
def get_qwen3_download_progress(ctx):
    account.known_user(ctx)
    ctx.arg(1, "download_id")
    return {"success": False, "status": "failed", "error": "Download not found"}


@operation("cancel-qwen3-download")
def cancel_qwen3_download(ctx):
    account.known_user(ctx)
    ctx.arg(1, "download_id")
    return {"success": False, "error": "Download not found"}


@operation("delete-qwen3-model")
def delete_qwen3_model(ctx):
    account.known_user(ctx)
    try:
        model = _model_name(ctx.arg(1, "model_name"))
    except BackendError as e:
        return {"success": False, "error": e.message}
    if model not in _downloaded(ctx.data_dir):
        return {"success": False, "error": "%s is not downloaded" % model}
    shutil.rmtree(os.path.join(_models_dir(ctx.data_dir), model), ignore_errors=True)
    return {"success": True, "error": None}


@operation("update-qwen3-preferences")
def update_qwen3_preferences(ctx):
    user_id = account.known_user(ctx)
    found = options.parse(ctx.args, 1, {"model-variant": options.VALUE, "use-flash-attention": options.VALUE})
    change = {}
    if "model-variant" in found:
        if found["model-variant"] not in VARIANTS:
            return {"success": False, "error": "Unknown model size: %s (1.7B or 0.6B)" % found["model-variant"]}
        change["model_variant"] = found["model-variant"]
    if "use-flash-attention" in found:
        change["use_flash_attention"] = options.boolean(found["use-flash-attention"], "use-flash-attention")
    conn = ctx.db()
    with storage.writing(conn):
        prefs = dict(_prefs(conn, user_id), **change)
        storage.accounts.put_document(conn, user_id, "qwen3", json.dumps(prefs))
    return dict(prefs, success=True, error=None)


@operation("check-kokoro-status")
def check_kokoro_status(ctx):
    account.known_user(ctx)
    return {"success": True, "installed": False, "available": False,
            "message": "Kokoro is not part of the stand-in backend; speech uses espeak-ng"}


@operation("get-tts-progress")
def get_tts_progress(ctx):
    account.known_user(ctx)
    return {"success": True, "active": False, "stage": "idle", "percentage": 0}


# --- the WSL2-hosted server: only on Windows

NOT_WINDOWS = "Local TTS through WSL2 needs Windows; this machine is not running it"


def _wsl2_user(ctx):
    return ids.user_id(ctx.arg(0, "user_id"))


@operation("check-wsl2-tts-status")
def check_wsl2_tts_status(ctx):
    _wsl2_user(ctx)
    flags = ("wsl2_installed", "ubuntu_installed", "venv_exists", "pytorch_installed", "qwen_tts_installed",
             "model_downloaded", "setup_complete", "server_running", "server_ready", "gpu_detected")
    return dict({flag: False for flag in flags}, gpu_name=None, cuda_version=None)


@operation("get-wsl2-tts-setup-progress")
def get_wsl2_tts_setup_progress(ctx):
    _wsl2_user(ctx)
    return {"success": True, "stage": "unavailable", "stage_name": "Not available", "percentage": 0,
            "message": None, "error": NOT_WINDOWS}


def _refused(name):
    def body(ctx):
        _wsl2_user(ctx)
        return {"success": False, "error": NOT_WINDOWS}
    operation(name)(body)


for _name in ("setup-wsl2-tts", "start-wsl2-tts-server", "stop-wsl2-tts-server", "uninstall-wsl2-tts"):
    _refused(_name)


@operation("install-wsl2")
def install_wsl2(ctx):
    options.no_more(ctx.args, 0)
    return {"success": False, "message": None, "error": "WSL2 can only be installed on Windows"}


# --- visualizer settings, one set per wisp

VISUALIZER_DEFAULTS = {"enabled": False, "waveform_style": 1, "color_theme": "wisp-color",
                       "gradient_style": "gradient-dark", "sensitivity": 50, "animation_smoothness": "medium",
                       "audio_offset_ms": 0, "frequency_range": 20, "output_monitor": 0}
_INT_RANGES = {"waveform_style": (1, 12), "sensitivity": (0, 100), "audio_offset_ms": (-5000, 5000),
               "frequency_range": (1, 100), "output_monitor": (0, 64)}
_TEXT_CHOICES = {
    "color_theme": ("wisp-color", "rainbow", "neon-cyan", "electric-purple", "matrix-green", "fire", "ice"),
    "gradient_style": ("solid", "gradient-dark", "gradient-complementary", "gradient-analogous"),
    "animation_smoothness": ("low", "medium", "high", "ultra"),
}


def _checked_settings(text):
    try:
        value = json.loads(text)
    except ValueError:
        raise BackendError("Visualizer settings are not valid JSON")
    if not isinstance(value, dict):
        raise BackendError("Visualizer settings must be a JSON object")
    settings = dict(VISUALIZER_DEFAULTS)
    for key, given in value.items():
        if key not in VISUALIZER_DEFAULTS:
            continue  # the page may carry more than is stored
        if key == "enabled":
            ok = isinstance(given, bool)
        elif key in _INT_RANGES:
            low, high = _INT_RANGES[key]
            ok = isinstance(given, int) and not isinstance(given, bool) and low <= given <= high
        else:
            ok = isinstance(given, str) and given in _TEXT_CHOICES[key]
        if not ok:
            raise BackendError("Invalid visualizer setting %s: %s" % (key, json.dumps(given)))
        settings[key] = given
    return settings


@operation("get-visualizer-settings")
def get_visualizer_settings(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ctx.arg(1, "wisp_id"))
    stored = storage.voices.visualizer_settings(conn, wisp["wisp_id"])
    return dict(VISUALIZER_DEFAULTS, **(json.loads(stored) if stored is not None else {}))


@operation("save-visualizer-settings")
def save_visualizer_settings(ctx):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    wisp = account.require_wisp(conn, acct.user_id, ctx.arg(1, "wisp_id"))
    try:
        settings = _checked_settings(ctx.arg(2, "settings"))
    except BackendError as e:
        return {"success": False, "message": None, "error": e.message}
    with storage.writing(conn):
        storage.voices.put_visualizer_settings(conn, wisp["wisp_id"], json.dumps(settings))
    return {"success": True, "message": "Visualizer settings saved", "error": None}
