"""Chain watches and what the wisp's model would be given: the context preview, the system-prompt
preview and the debug prompt."""
import hashlib
import json

from wisps_backend import account, chain, ids, storage, turn_context
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

from . import model_policy, relationships, sessions, skills

_CONTEXT_WINDOW = 128000


def _signed_in(ctx, wisp_at):
    acct = account.sign_in(ctx)
    conn = ctx.db()
    return acct, conn, account.require_wisp(conn, acct.user_id, ids.wisp_id(wisp_at()))


@operation("watch-events")
def watch_events(ctx):
    acct, _, wisp = _signed_in(ctx, lambda: ctx.arg(1, "wisp_id"))
    ctx.state.chain_watches.start(acct.user_id, wisp["wisp_id"], ctx.stream)
    return {"success": True, "wisp_id": wisp["wisp_id"], "watching": True}


@operation("stop-watch-events")
def stop_watch_events(ctx):
    user_id = account.known_user(ctx)
    wisp_id = ids.wisp_id(ctx.arg(1, "wisp_id"))
    return {"success": True, "wisp_id": wisp_id, "was_watching": ctx.state.chain_watches.stop(user_id, wisp_id)}


def _model_mode(conn, wisp):
    """How the wisp's model is chosen, as its model settings say."""
    policy = model_policy.policy_of(conn, wisp)
    mode = "revolver" if policy["revolver_mode"] else "autonomous" if policy["autonomous_mode"] else "manual"
    return {"model_mode": mode, "model_locked_to": policy["locked_to"] if policy["model_locked"] else None,
            "revolver_mode_pool": policy["revolver_mode_pool"], "autonomous_mode_pool": policy["autonomous_mode_pool"]}


def _listed(block):
    return {"block_number": block["block_number"], "block_type": block["block_type"],
            "timestamp": block["timestamp"], "preview": turn_context.preview_text(block)}


def _total_tokens(conn, acct, wisp_id):
    """What the wisp's turns have cost, by the estimate each MESSAGE block keeps."""
    contents = [json.loads(row["content"]) for row in chain.session_rows(conn, wisp_id) if row["block_type"] == "MESSAGE"]
    contents += [chain.block_content(row, acct) for row in storage.blocks.messages(conn, wisp_id)]
    return sum(c["total_tokens"] for c in contents
               if isinstance(c, dict) and isinstance(c.get("total_tokens"), int) and not isinstance(c["total_tokens"], bool))


def _relationships(conn, wisp):
    records = sorted(relationships.records(conn, wisp), key=lambda r: -r["trust"])
    top = [{"entity_id": r["entity_id"], "name": r["entity_name"], "entity_type": r["entity_type"],
            "status": r["status"], "trust_level": r["trust"],
            "interaction_count": r["messages_sent"] + r["messages_received"]} for r in records[:10]]
    return {"count": len(records), "top_relationships": top}


def _skills(conn, wisp_id):
    try:
        stored, _ = skills.load(conn, wisp_id)
    except BackendError:
        stored = None
    stored = stored or []
    # A branch is called what the list calls its sun, which has the branch's id.
    names = {s["id"]: s.get("name") for s in stored if s.get("nodeType") == "sun"}
    by_category = {}
    for skill in stored:
        cat = skill.get("category") or "other"
        entry = by_category.setdefault(cat, {"category_id": cat,
                                             "category_name": names.get(cat) or cat.replace("_", " ").title(),
                                             "total_xp": 0, "skills": []})
        xp = skill.get("xp") if isinstance(skill.get("xp"), (int, float)) else 0
        entry["total_xp"] += xp
        # The tier here is the skill's place in the tree (sun, planet, moon).
        item = {"skill_id": skill["id"], "xp": xp, "level": skill.get("level", 0),
                "unlocked": bool(skill.get("unlocked")), "tier": skill.get("nodeType")}
        if skill.get("toolCallReward"):
            item["tool_unlock"] = skill["toolCallReward"]
        entry["skills"].append(item)
    totals = skills.summary(stored)
    return {"totals": {"total_xp": totals["total_xp"], "unlocked_skills": totals["unlocked_skills"],
                       "categories": len(by_category)},
            "categories": list(by_category.values())}


def _anchoring(conn, user_id):
    row = storage.accounts.block_preferences(conn, user_id)
    value = {name: (row[name] if row is not None else default) for name, _, _, default in sessions.PREFERENCES}
    return {"individual_auto_anchor_enabled": bool(value["individual_auto_anchor"]),
            "individual_auto_anchor_threshold": value["individual_anchor_threshold"],
            "group_auto_anchor_enabled": bool(value["group_auto_anchor"]),
            "group_auto_anchor_threshold": value["group_anchor_threshold"]}


def _preview(acct, conn, wisp):
    """The context the wisp's next turn is given, in the sections the Blocks screen shows."""
    wisp_id = wisp["wisp_id"]
    gathered = turn_context.gather(conn, acct, wisp)
    session, session_total, recent = gathered["session"], gathered["session_total"], gathered["recent"]
    counts = chain.block_counts(conn, wisp_id)
    permanent = sum(counts.values())
    genesis = chain.genesis_content(conn, wisp_id, acct)
    prompt = genesis.get("genesis_prompt") if isinstance(genesis, dict) else None
    by_number = storage.blocks.end_hashes(conn, wisp_id)
    identity = {"wisp_id": wisp_id, "name": wisp["name"], "genesis_prompt": prompt if isinstance(prompt, str) else "",
                "ai_provider": wisp["ai_provider"], "ai_model": wisp["ai_model"], "voice_model": wisp["voice_model"]}
    if wisp["nft_category_id"]:
        identity.update(nft_category_id=wisp["nft_category_id"], blockchain="Bitcoin Cash",
                        mint_txid=wisp["mint_txid"], wisp_wallet_address=wisp["wallet_address"])
    active = {
        "genesis_identity": identity,
        "wisp_profile": {"total_fields": 0, "fields": []},
        "owner_info": {"total_fields": 0, "fields": []},
        "stats": {"total_anchors": counts.get("SUMMARY", 0), "block_counts": counts,
                  "total_tokens": _total_tokens(conn, acct, wisp_id)},
        "settings": dict({"ai_provider": wisp["ai_provider"], "ai_model": wisp["ai_model"],
                          "tts_enabled": bool(wisp["tts_enabled"]), "voice_model": wisp["voice_model"]},
                         **_model_mode(conn, wisp), **_anchoring(conn, acct.user_id)),
        "skills": _skills(conn, wisp_id),
        "relationships": _relationships(conn, wisp),
        "session": {"count": session_total},
        "chain": {"total_blocks": permanent + session_total, "permanent_blocks": permanent,
                  "session_blocks": session_total, "genesis_hash": by_number.get(0),
                  "latest_block_hash": by_number.get(max(by_number)) if by_number else None,
                  "block_counts": counts},
    }
    memory = {"session": {"count": session_total, "blocks": [_listed(b) for b in session]},
              "semantic_recalls": {"count": 0, "blocks": []},
              "recent_permanent": {"count": len(recent), "blocks": [_listed(b) for b in recent]},
              "max_context_window": _CONTEXT_WINDOW}
    # What the model is sent for the next turn, before the user's words.
    memory["estimated_tokens"] = turn_context.estimated_tokens(turn_context.model_messages(conn, acct, wisp, gathered))
    text = json.dumps([active, memory, [b["content"] for b in session + recent]], sort_keys=True, ensure_ascii=False)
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
