"""Chain watches and what the wisp's model would be given: the context preview, the system-prompt
preview and the debug prompt."""
import hashlib
import json

from wisps_backend import account, chain, ids, watch
from wisps_backend.registry import operation

from . import model_policy

_RECENT_BLOCKS = 10


def _signed_in(ctx, wisp_at):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    return acct, conn, account.require_wisp(conn, acct.user_id, ids.wisp_id(wisp_at()))


@operation("watch-events")
def watch_events(ctx):
    acct, _, wisp = _signed_in(ctx, lambda: ctx.arg(1, "wisp_id"))
    watch.start(acct.user_id, wisp["wisp_id"], ctx.stream)
    return {"success": True, "wisp_id": wisp["wisp_id"], "watching": True}


@operation("stop-watch-events")
def stop_watch_events(ctx):
    user_id = account.known_user(ctx)
    wisp_id = ids.wisp_id(ctx.arg(1, "wisp_id"))
    return {"success": True, "wisp_id": wisp_id, "was_watching": watch.stop(user_id, wisp_id)}


def _model_mode(conn, wisp):
    """How the wisp's model is chosen, as its model settings say."""
    policy = model_policy.policy_of(conn, wisp)
    mode = "revolver" if policy["revolver_mode"] else "autonomous" if policy["autonomous_mode"] else "manual"
    return {"model_mode": mode, "model_locked_to": policy["locked_to"] if policy["model_locked"] else None,
            "revolver_mode_pool": policy["revolver_mode_pool"], "autonomous_mode_pool": policy["autonomous_mode_pool"]}


def _preview(acct, conn, wisp):
    # Like the permanent chain, only the newest of a long session: the preview is read again after
    # every change the wisp's watch reports.
    session = [chain.session_block(row, acct.user_id)
               for row in chain.session_page(conn, wisp["wisp_id"], _RECENT_BLOCKS)]
    recent = [chain.permanent_block(row, acct) for row in conn.execute(
        "SELECT * FROM blocks WHERE wisp_id = ? ORDER BY block_number DESC LIMIT ?", (wisp["wisp_id"], _RECENT_BLOCKS))]
    active = {
        "identity": {"wisp_id": wisp["wisp_id"], "name": wisp["name"], "favorite_color": wisp["favorite_color"]},
        "settings": dict({"ai_provider": wisp["ai_provider"], "ai_model": wisp["ai_model"],
                          "tts_enabled": bool(wisp["tts_enabled"])}, **_model_mode(conn, wisp)),
        "session": {"blocks": chain.session_count(conn, wisp["wisp_id"])},
        "chain": {"block_counts": chain.block_counts(conn, wisp["wisp_id"])},
    }
    memory = {"session_blocks": session, "recalled_blocks": [], "recent_blocks": recent}
    text = json.dumps([active, memory], sort_keys=True, ensure_ascii=False)
    memory["token_estimate"] = len(text) // 4
    return active, memory, hashlib.sha256(text.encode("utf-8")).hexdigest()


@operation("get-context-preview")
def get_context_preview(ctx):
    acct, conn, wisp = _signed_in(ctx, lambda: ctx.flag("wisp-id") or ctx.arg(2, "wisp_id"))
    active, memory, digest = _preview(acct, conn, wisp)
    return {"success": True, "active_context": active, "short_term_memory": memory, "content_hash": digest,
            "error": None}


@operation("get-system-prompt-preview")
def get_system_prompt_preview(ctx):
    acct, conn, wisp = _signed_in(ctx, lambda: ctx.flag("wisp-id") or ctx.arg(2, "wisp_id"))
    return {"success": True, "wisp_id": wisp["wisp_id"], "system_prompt": chain.system_prompt(conn, wisp, acct),
            "error": None}


@operation("get-debug-prompt")
def get_debug_prompt(ctx):
    """Without a password nothing sealed or personal is shown: only the prompt's outline."""
    wisp_id = ids.wisp_id(ctx.arg(0, "wisp_id"))
    return {"success": True, "wisp_id": wisp_id,
            "debug_prompt": "[identity]\n[genesis prompt: sealed]\n[session blocks]\n[recent blocks]\n[user message]"}
