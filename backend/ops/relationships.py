"""Relationships of wisps, kept as data that conversations change.

Every wisp has a relationship with its owner from its creation (made on first need, dated from
the wisp's birth); a chat turn is one exchange with the owner; a turn of a group conversation is
one exchange between two wisps (`record_interaction`). Each exchange moves the scores a little
(how little is the user's relationship difficulty), adds a point to the timeline, counts towards
the status, and lets simple cues in the words build up detected traits.

Clearance decides what of the owner's information a wisp may share with an entity: a profile per
relationship with field grants and denials, requests for clearance that only the owner (with the
master password) approves or denies, and an audit log. What a wisp knows about its owner is kept
sealed under the account's key, so it opens only with the master password.
"""
import contextlib
import json
import re
import secrets as _secrets

from wisps_backend import account, ids, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

now_seconds = account.now_seconds

POSITIVE = ["honesty", "reliability", "support", "loyalty", "respect", "friendship", "affection", "engagement",
            "depth", "humor", "understanding", "compatibility", "admiration", "warmth", "openness", "patience",
            "empowerment", "responsiveness", "expertise"]
NEGATIVE = ["antagonism", "resentment", "annoyance", "distrust", "rivalry", "tension", "condescension",
            "manipulation", "dismissiveness", "betrayal"]

# --- difficulty

DIFFICULTIES = {
    "quick": ("Quick", "Relationships develop quickly, great for short sessions",
              {"acquaintance": 3, "friend": 10, "close_friend": 25, "best_friend": 50}, 0.08),
    "normal": ("Normal", "A balanced pace: relationships grow over weeks of conversation",
               {"acquaintance": 5, "friend": 20, "close_friend": 50, "best_friend": 100}, 0.05),
    "long": ("Long", "Relationships take years to develop, making them truly meaningful",
             {"acquaintance": 10, "friend": 50, "close_friend": 150, "best_friend": 300}, 0.03),
    "extreme": ("Extreme", "Only the most devoted relationships ever become close",
                {"acquaintance": 20, "friend": 100, "close_friend": 300, "best_friend": 600}, 0.015),
}
DEFAULT_DIFFICULTY = "long"
_DIFFICULTY_DOC = "relationship_difficulty"

# --- trust personality: how each component weighs in the overall trust

TRUST_PROFILES = {
    "cautious": {"reliability": 3, "honesty": 3, "loyalty": 2, "respect": 1, "support": 1, "responsiveness": 0.5,
                 "expertise": 1},
    "balanced": {"reliability": 1, "honesty": 1, "loyalty": 1, "respect": 1, "support": 1, "responsiveness": 1,
                 "expertise": 1},
    "social": {"reliability": 1, "honesty": 1, "loyalty": 1, "respect": 1, "support": 2, "responsiveness": 3,
               "expertise": 0.5},
    "analytical": {"reliability": 2, "honesty": 1, "loyalty": 0.5, "respect": 1, "support": 0.5,
                   "responsiveness": 0.5, "expertise": 3},
}
DEFAULT_TRUST_PROFILE = "balanced"

# --- clearance

CLEARANCE_PROFILES = {
    "none": (0, "No access to owner information", [], [], ["*"], "🚫", "#6b7280"),
    "public": (1, "Name and occupation only", ["standard"], ["name", "nickname", "occupation"], [], "🌐", "#60a5fa"),
    "professional": (2, "Work-related information", ["standard"],
                     ["name", "nickname", "occupation", "employer", "job_title"], ["home_address", "personal_phone"],
                     "💼", "#a78bfa"),
    "social": (3, "Social and casual information", ["standard", "social"],
               ["name", "nickname", "occupation", "hobbies", "interests"], ["financial"], "🎉", "#34d399"),
    "trusted": (4, "Extended personal details", ["standard", "social", "personal"], [], ["financial", "medical"],
                "🤝", "#fbbf24"),
    "inner_circle": (5, "Nearly full access", ["standard", "social", "personal", "sensitive"], [], ["passwords"],
                     "💚", "#f472b6"),
    "family": (6, "Complete access to all information", ["*"], ["*"], [], "❤️", "#ef4444"),
}
SENSITIVITIES = ("public", "private", "secret")

# --- tags and traits

TAGS = {
    "mentor": ("Mentor", "Guides and teaches", "🎓", "#60a5fa"),
    "student": ("Student", "Learns from this wisp", "📚", "#34d399"),
    "collaborator": ("Collaborator", "Works together on tasks", "🤝", "#a78bfa"),
    "confidant": ("Confidant", "Trusted with personal matters", "🤫", "#f472b6"),
    "creative_partner": ("Creative Partner", "Makes things together", "🎨", "#fbbf24"),
    "debate_partner": ("Debate Partner", "Enjoys a good argument", "⚖️", "#f97316"),
    "rival": ("Rival", "A friendly (or not) competitor", "⚔️", "#ef4444"),
}

# name -> (category, description, icon, colour, polarity, cue pattern or None)
TRAITS = {
    "curious": ("intellect", "Asks questions and explores ideas", "🔍", "#60a5fa", "positive", r"\?"),
    "grateful": ("warmth", "Shows appreciation", "🙏", "#34d399", "positive", r"\b(thanks|thank you|grateful)\b"),
    "enthusiastic": ("energy", "Brings energy and excitement", "⚡", "#fbbf24", "positive", r"!"),
    "supportive": ("warmth", "Offers help and encouragement", "🤗", "#f472b6", "positive",
                   r"\b(help|support|together|we can)\b"),
    "humorous": ("personality", "Likes to joke", "😄", "#a78bfa", "positive", r"\b(haha|lol|joke|funny)\b"),
    "analytical": ("intellect", "Reasons step by step", "🧠", "#38bdf8", "positive",
                   r"\b(because|therefore|analy[sz]e|reason)\b"),
    "apologetic": ("personality", "Quick to apologise", "🙇", "#94a3b8", "neutral", r"\b(sorry|apolog)"),
    "condescending": ("conflict", "Talks down to others", "🙄", "#ef4444", "negative",
                      r"\b(obviously|clearly you|as i said)\b"),
    "antagonistic": ("conflict", "Picks fights", "💢", "#dc2626", "negative", r"\b(wrong|stupid|nonsense)\b"),
}
WARNING_TRAITS = ["manipulative", "gaslighting", "toxic", "narcissistic", "passive-aggressive", "controlling",
                  "two-faced", "deceptive", "disloyal", "love-bombing", "ghosting", "breadcrumbing", "jealous",
                  "petty", "condescending", "antagonistic"]
CONFIDENT_EVIDENCE = 3


# --- who calls

def _caller(ctx, password_required):
    """The user id of the call: opened with its password, or (for reads that may come without
    one) the account the app signed in."""
    password = ctx.secrets.get("password") or ""
    if password:
        return account.sign_in(ctx)
    if password_required:
        raise BackendError("The master password is required")
    account.known_user(ctx)
    return None


def _user_and_wisp(ctx, password_required=False, password_allowed=True):
    """(the opened account or None, the wisp row). Operations the app sends without a password
    act only for the account the app signed in."""
    if password_allowed:
        acct = _caller(ctx, password_required)
    else:
        acct = account.known_user(ctx) and None
    user_id = ids.user_id(ctx.arg(0, "user_id"))
    wisp = account.require_wisp(ctx.db(), user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))
    return acct, wisp


# --- storage helpers

def _difficulty(conn, user_id):
    stored = storage.accounts.document(conn, user_id, _DIFFICULTY_DOC)
    value = json.loads(stored) if stored is not None else DEFAULT_DIFFICULTY
    return value if value in DIFFICULTIES else DEFAULT_DIFFICULTY


def _trust_profile(conn, wisp_id):
    profile = storage.relationships.trust_profile(conn, wisp_id)
    return profile if profile is not None else DEFAULT_TRUST_PROFILE


def _new_state(first_contact, owner):
    base = 60.0 if owner else 40.0
    state = {name: base for name in ["honesty", "reliability", "support", "loyalty", "respect", "responsiveness",
                                      "expertise"]}
    state.update({name: (30.0 if owner else 10.0) for name in POSITIVE if name not in state})
    state.update({name: 0.0 for name in NEGATIVE})
    state.update({"messages_sent": 0, "messages_received": 0, "collaborations_successful": 0,
                  "collaborations_failed": 0, "interactions": 0, "first_contact": first_contact,
                  "last_interaction": None, "has_met": owner, "tags": [],
                  "clearance_profile": "family" if owner else "none", "clearance_expires_at": None,
                  "clearance_field_grants": [], "clearance_field_denials": [], "trait_scores": {},
                  "manual_trait_overrides": {}, "style_counts": {}})
    return state


def _load_rel(conn, wisp_id, entity_id):
    return storage.relationships.get(conn, wisp_id, entity_id)


def _save_rel(conn, wisp_id, entity_id, entity_name, entity_type, state):
    storage.relationships.put(conn, wisp_id, entity_id, entity_name, entity_type, json.dumps(state))


def _state_of(row):
    try:
        state = json.loads(row["state"])
    except ValueError:
        state = None
    return state if isinstance(state, dict) else _new_state(None, False)


def _ensure_owner(conn, wisp):
    """The owner relationship, there from the wisp's creation."""
    if _load_rel(conn, wisp["wisp_id"], wisp["user_id"]) is None:
        _save_rel(conn, wisp["wisp_id"], wisp["user_id"], wisp["user_id"], "human",
                  _new_state(int(wisp["birth_timestamp"]), True))


def _trust(state, profile):
    weights = TRUST_PROFILES.get(profile, TRUST_PROFILES[DEFAULT_TRUST_PROFILE])
    total = sum(weights.values())
    value = sum(state[name] * w for name, w in weights.items()) / total
    return max(0.0, min(100.0, value - 0.5 * (state["distrust"] + state["betrayal"])))


def _status(state, owner, difficulty):
    if owner:
        return "owner"
    if state["interactions"] == 0:
        return "unmet"
    if state["betrayal"] >= 50 or state["antagonism"] >= 60:
        return "enemy"
    if state["rivalry"] >= 50:
        return "rival"
    if state["distrust"] >= 50 or state["manipulation"] >= 40:
        return "suspicious"
    needs = DIFFICULTIES[difficulty][2]
    for status in ("best_friend", "close_friend", "friend", "acquaintance"):
        if state["interactions"] >= needs[status]:
            return status
    return "stranger"


# Some sides of a relationship grow faster than others: answering comes before proving expertise.
_PACE = {"responsiveness": 1.6, "engagement": 1.4, "humor": 1.2, "support": 1.1, "reliability": 0.8,
         "loyalty": 0.7, "expertise": 0.5, "depth": 0.6, "admiration": 0.6}


def _nudge(state, rate, towards, names):
    for name in names:
        state[name] = round(state[name] + (towards - state[name]) * rate, 3)


def _detect_traits(state, text, at):
    lowered = (text or "").lower()
    for name, (_c, _d, _i, _col, _p, cue) in TRAITS.items():
        if not cue or not re.search(cue, lowered):
            continue
        score = state["trait_scores"].get(name) or {"score": 0.0, "evidence_count": 0, "first_detected": at,
                                                     "volatility": 0.0, "source": "metrics", "trend": "stable"}
        score["evidence_count"] = int(score.get("evidence_count") or 0) + 1
        old = float(score.get("score") or 0)
        score["score"] = round(min(100.0, old + (100.0 - old) * 0.3), 1)
        score["trend"] = "rising"
        score["is_confident"] = score["evidence_count"] >= CONFIDENT_EVIDENCE
        state["trait_scores"][name] = score
        if name in ("condescending", "antagonistic"):
            _nudge(state, 0.1, 100.0, ["condescension" if name == "condescending" else "antagonism", "tension"])


def _exchange(conn, wisp_row, entity_id, entity_name, entity_type, sent, received, text, block_number=None):
    """One exchange between `wisp_row` and an entity, seen from the wisp."""
    at = now_seconds()
    row = _load_rel(conn, wisp_row["wisp_id"], entity_id)
    owner = entity_id == wisp_row["user_id"] and entity_type == "human"
    state = _state_of(row) if row else _new_state(at, owner)
    if row is None and owner:
        state["first_contact"] = int(wisp_row["birth_timestamp"])
    rate = DIFFICULTIES[_difficulty(conn, wisp_row["user_id"])][3]
    state["messages_sent"] += sent
    state["messages_received"] += received
    state["interactions"] += 1
    state["has_met"] = True
    state["first_contact"] = state.get("first_contact") or at
    previous = state.get("last_interaction")
    state["last_interaction"] = at
    if previous:
        gaps = state.setdefault("response_gaps", [])
        gaps.append(max(0, at - previous))
        del gaps[:-20]
    for name in POSITIVE:
        _nudge(state, rate * _PACE.get(name, 1.0), 100.0, [name])
    _nudge(state, rate, 0.0, NEGATIVE)
    _detect_traits(state, text, at)
    style = "inquisitive" if "?" in (text or "") else ("expressive" if "!" in (text or "") else "conversational")
    state["style_counts"][style] = state["style_counts"].get(style, 0) + 1
    _save_rel(conn, wisp_row["wisp_id"], entity_id, entity_name, entity_type, state)
    trust = _trust(state, _trust_profile(conn, wisp_row["wisp_id"]))
    number = block_number if block_number is not None else state["interactions"]
    storage.relationships.add_timeline_point(conn, wisp_row["wisp_id"], entity_id, number, at, trust,
                                             state["compatibility"], state["friendship"], state["affection"])


def _writing(conn):
    """The caller's write transaction when it has one, else one of our own."""
    return contextlib.nullcontext() if conn.in_transaction else storage.writing(conn)


def record_owner_exchange(conn, wisp_row, message, reply, block_number=None):
    """A chat turn: the owner said `message`, the wisp answered `reply`."""
    with _writing(conn):
        _exchange(conn, wisp_row, wisp_row["user_id"], wisp_row["user_id"], "human", 1, 1, message, block_number)


def record_interaction(conn, speaker_wisp_id, listener_wisp_id, message, block_number=None):
    """A turn of a group conversation: `speaker_wisp_id` said `message` to `listener_wisp_id`
    (call it once per listener). Both wisps' relationships with each other change, in the
    caller's transaction or one of its own; nothing happens when either wisp is unknown or they
    are the same wisp."""
    if speaker_wisp_id == listener_wisp_id:
        return
    speaker = storage.wisps.get(conn, speaker_wisp_id)
    listener = storage.wisps.get(conn, listener_wisp_id)
    if speaker is None or listener is None:
        return
    with _writing(conn):
        _exchange(conn, speaker, listener["wisp_id"], listener["name"], "wisp", 1, 0, "", block_number)
        _exchange(conn, listener, speaker["wisp_id"], speaker["name"], "wisp", 0, 1, message, block_number)


def file_clearance_request(conn, wisp_id, requester_id, requester_name, level, categories=(), reason=None,
                           lifetime_days=7):
    """A request by another party (a peer's wisp, say) for a clearance level; it waits for the owner."""
    if level not in CLEARANCE_PROFILES:
        raise BackendError("Unknown clearance profile: %s" % level)
    request_id = "creq_" + _secrets.token_hex(8)
    at = now_seconds()
    storage.relationships.add_clearance_request(conn, request_id, wisp_id, requester_id, requester_name, level,
                                                json.dumps(list(categories)), reason, at, at + lifetime_days * 86400)
    _audit(conn, wisp_id, requester_id, "request_filed", {"requested_level": level, "reason": reason})
    return request_id


def _audit(conn, wisp_id, entity_id, action, details):
    storage.relationships.add_audit_entry(conn, wisp_id, now_seconds(), entity_id, action, json.dumps(details))


# --- the record the app reads

def _record(conn, wisp_row, row, profile):
    state = _state_of(row)
    owner = row["entity_id"] == wisp_row["user_id"] and row["entity_type"] == "human"
    at = now_seconds()
    first = state.get("first_contact") or None
    days_known = max(0, (at - first) // 86400) if first else 0
    out = {"entity_id": row["entity_id"], "entity_name": row["entity_name"], "entity_type": row["entity_type"],
           "status": _status(state, owner, _difficulty(conn, wisp_row["user_id"])),
           "trust": round(_trust(state, profile), 2), "has_met": bool(state.get("has_met"))}
    out["is_best_friend"] = out["status"] == "best_friend"
    for name in POSITIVE + NEGATIVE:
        out[name] = round(float(state.get(name) or 0), 2)
    for name in ("messages_sent", "messages_received", "collaborations_successful", "collaborations_failed"):
        out[name] = int(state.get(name) or 0)
    out["first_contact"] = first
    out["last_interaction"] = state.get("last_interaction")
    out["days_known"] = int(days_known)
    clearance = state.get("clearance_profile") or "none"
    expires = state.get("clearance_expires_at")
    if expires and expires <= at:
        clearance, expires = "none", None
    out["clearance_profile"] = clearance
    out["clearance_categories"] = list(CLEARANCE_PROFILES.get(clearance, CLEARANCE_PROFILES["none"])[2])
    out["clearance_expires_at"] = expires
    out["clearance_field_grants"] = list(state.get("clearance_field_grants") or [])
    out["clearance_field_denials"] = list(state.get("clearance_field_denials") or [])
    out["tags"] = list(state.get("tags") or [])
    out["trait_scores"] = dict(state.get("trait_scores") or {})
    out["manual_trait_overrides"] = dict(state.get("manual_trait_overrides") or {})
    if first and state.get("interactions"):
        out["interaction_frequency_per_day"] = round(state["interactions"] / max(1.0, (at - first) / 86400), 2)
    gaps = state.get("response_gaps") or []
    if gaps:
        out["response_time_avg"] = round(sum(gaps) / len(gaps), 1)
    styles = state.get("style_counts") or {}
    out["communication_style"] = max(styles, key=styles.get) if styles else "unknown"
    return out


def records(conn, wisp):
    """The records of the wisp's relationships, in the order they began."""
    profile = _trust_profile(conn, wisp["wisp_id"])
    rows = storage.relationships.of_wisp(conn, wisp["wisp_id"])
    return [_record(conn, wisp, row, profile) for row in rows]


@operation("get-wisp-relationships")
def get_wisp_relationships(ctx):
    _acct, wisp = _user_and_wisp(ctx)
    conn = ctx.db()
    with storage.writing(conn):
        _ensure_owner(conn, wisp)
    relationships = records(conn, wisp)
    by_status = {}
    for r in relationships:
        by_status[r["status"]] = by_status.get(r["status"], 0) + 1
    stats = {"total": len(relationships), "by_status": by_status,
             "average_trust": round(sum(r["trust"] for r in relationships) / len(relationships), 2)
             if relationships else 0}
    return {"success": True, "relationships": relationships, "stats": stats, "error": None}


@operation("get-relationship-timeline")
def get_relationship_timeline(ctx):
    _acct, wisp = _user_and_wisp(ctx)
    entity_id = ctx.arg(2, "entity_id")
    rows = storage.relationships.timeline(ctx.db(), wisp["wisp_id"], entity_id)
    points = [{"block_number": max(0, int(r["block_number"])), "timestamp": int(r["timestamp"]),
               "trust": round(r["trust"], 2), "compatibility": round(r["compatibility"], 2),
               "friendship": round(r["friendship"], 2), "affection": round(r["affection"], 2)} for r in rows]
    return {"success": True, "timeline": points, "error": None}


# --- tags

def _tag_data(name):
    label, description, icon, color = TAGS[name]
    return {"name": label, "description": description, "icon": icon, "color": color, "is_default": True}


@operation("get-available-tags")
def get_available_tags(ctx):
    _user_and_wisp(ctx, password_allowed=False)
    return {"success": True, "tags": {name: _tag_data(name) for name in TAGS}, "error": None}


def _change_tags(ctx, add):
    _acct, wisp = _user_and_wisp(ctx, password_required=True)
    entity_id, tag = ctx.arg(2, "entity_id"), ctx.arg(3, "tag")
    conn = ctx.db()
    with storage.writing(conn):
        _ensure_owner(conn, wisp)
        row = _load_rel(conn, wisp["wisp_id"], entity_id)
        if row is None:
            return {"success": False, "tags": None, "removed": None, "error": "Relationship not found"}
        if add and tag not in TAGS:
            return {"success": False, "tags": None, "removed": None, "error": "Unknown tag: %s" % tag}
        state = _state_of(row)
        tags = list(state.get("tags") or [])
        removed = None
        if add and tag not in tags:
            tags.append(tag)
        elif not add:
            removed = tag in tags
            tags = [t for t in tags if t != tag]
        state["tags"] = tags
        _save_rel(conn, wisp["wisp_id"], entity_id, row["entity_name"], row["entity_type"], state)
    return {"success": True, "tags": tags, "removed": removed, "error": None}


@operation("add-relationship-tag")
def add_relationship_tag(ctx):
    return _change_tags(ctx, True)


@operation("remove-relationship-tag")
def remove_relationship_tag(ctx):
    return _change_tags(ctx, False)


# --- traits

@operation("get-trait-definitions")
def get_trait_definitions(ctx):
    _user_and_wisp(ctx, password_allowed=False)
    traits = {name: {"name": name, "category": c, "description": d, "icon": i, "color": col, "polarity": p,
                     "is_warning": name in WARNING_TRAITS} for name, (c, d, i, col, p, _cue) in TRAITS.items()}
    return {"success": True, "traits": traits, "error": None}


@operation("set-trait-override")
def set_trait_override(ctx):
    _acct, wisp = _user_and_wisp(ctx, password_required=True)
    entity_id, trait, visible = ctx.arg(2, "entity_id"), ctx.arg(3, "trait"), ctx.arg(4, "visible")
    if visible not in ("true", "false"):
        raise BackendError("visible must be true or false")
    conn = ctx.db()
    with storage.writing(conn):
        _ensure_owner(conn, wisp)
        row = _load_rel(conn, wisp["wisp_id"], entity_id)
        if row is None:
            return {"success": False, "message": None, "error": "Relationship not found"}
        state = _state_of(row)
        overrides = dict(state.get("manual_trait_overrides") or {})
        if visible == "true":
            overrides.pop(trait, None)
        else:
            overrides[trait] = False
        state["manual_trait_overrides"] = overrides
        _save_rel(conn, wisp["wisp_id"], entity_id, row["entity_name"], row["entity_type"], state)
    return {"success": True, "message": "Trait %s %s" % (trait, "shown" if visible == "true" else "hidden"),
            "error": None}


# --- difficulty and trust personality

def _preset(name):
    label, description, needs, _rate = DIFFICULTIES[name]
    return {"name": label, "description": description, "min_interactions": dict(needs)}


@operation("get-difficulty-presets")
def get_difficulty_presets(ctx):
    return {name: _preset(name) for name in DIFFICULTIES}


@operation("get-relationship-difficulty")
def get_relationship_difficulty(ctx):
    user_id = account.known_user(ctx)
    difficulty = _difficulty(ctx.db(), user_id)
    return {"difficulty": difficulty, "description": DIFFICULTIES[difficulty][1]}


@operation("set-relationship-difficulty")
def set_relationship_difficulty(ctx):
    user_id = account.known_user(ctx)
    difficulty = ctx.arg(1, "difficulty")
    if difficulty not in DIFFICULTIES:
        raise BackendError("Invalid difficulty: %s" % difficulty)
    conn = ctx.db()
    with storage.writing(conn):
        storage.accounts.put_document(conn, user_id, _DIFFICULTY_DOC, json.dumps(difficulty))
    return {"difficulty": difficulty, "description": DIFFICULTIES[difficulty][1]}


@operation("get-trust-personality")
def get_trust_personality(ctx):
    _acct, wisp = _user_and_wisp(ctx, password_required=True)
    return {"trust_profile": _trust_profile(ctx.db(), wisp["wisp_id"])}


@operation("update-trust-personality")
def update_trust_personality(ctx):
    _acct, wisp = _user_and_wisp(ctx, password_allowed=False)
    profile = ctx.arg(2, "trust_profile")
    if profile not in TRUST_PROFILES:
        return {"success": False, "message": None, "error": "Invalid trust profile: %s" % profile}
    conn = ctx.db()
    with storage.writing(conn):
        storage.relationships.set_trust_profile(conn, wisp["wisp_id"], profile)
    return {"success": True, "message": "Trust personality set to %s" % profile, "error": None}


# --- clearance

def _profile_data(name):
    level, description, categories, fields, excluded, icon, color = CLEARANCE_PROFILES[name]
    return {"name": name, "level": level, "description": description, "categories": list(categories),
            "fields": list(fields), "excluded_fields": list(excluded), "icon": icon, "color": color}


@operation("get-clearance-profiles")
def get_clearance_profiles(ctx):
    _user_and_wisp(ctx, password_allowed=False)
    return {"success": True, "profiles": {name: _profile_data(name) for name in CLEARANCE_PROFILES},
            "auto_suggest_enabled": True, "error": None}


def _field_list(text, what):
    """An empty text: unchanged (None). Otherwise a JSON array of field keys."""
    if text == "":
        return None
    try:
        value = json.loads(text)
    except ValueError:
        raise BackendError("Invalid %s: expected a JSON list of field names" % what) from None
    if not isinstance(value, list) or not all(isinstance(v, str) and v for v in value):
        raise BackendError("Invalid %s: expected a JSON list of field names" % what)
    return list(dict.fromkeys(value))


@operation("set-relationship-clearance")
def set_relationship_clearance(ctx):
    _acct, wisp = _user_and_wisp(ctx, password_required=True)
    entity_id, profile = ctx.arg(2, "entity_id"), ctx.arg(3, "profile")
    if profile not in CLEARANCE_PROFILES:
        raise BackendError("Unknown clearance profile: %s" % profile)
    grants = _field_list(ctx.optional_arg(4, ""), "field grants")
    denials = _field_list(ctx.optional_arg(5, ""), "field denials")
    expiry_text = ctx.optional_arg(6, "")
    expires_at = None
    if expiry_text != "":
        if not re.fullmatch(r"-?\d{1,6}", expiry_text) or int(expiry_text) <= 0:
            raise BackendError("Invalid expiry: %s (a positive number of days)" % expiry_text)
        expires_at = now_seconds() + int(expiry_text) * 86400
    conn = ctx.db()
    with storage.writing(conn):
        _ensure_owner(conn, wisp)
        row = _load_rel(conn, wisp["wisp_id"], entity_id)
        if row is None:
            return {"success": False, "error": "Relationship not found"}
        state = _state_of(row)
        grants = list(state.get("clearance_field_grants") or []) if grants is None else grants
        denials = list(state.get("clearance_field_denials") or []) if denials is None else denials
        both = sorted(set(grants) & set(denials))
        if both:
            return {"success": False, "error": "A field cannot be both granted and denied: %s" % ", ".join(both)}
        before = state.get("clearance_profile")
        state.update({"clearance_profile": profile, "clearance_field_grants": grants,
                      "clearance_field_denials": denials, "clearance_expires_at": expires_at})
        _save_rel(conn, wisp["wisp_id"], entity_id, row["entity_name"], row["entity_type"], state)
        _audit(conn, wisp["wisp_id"], entity_id, "clearance_set",
               {"from": before, "to": profile, "field_grants": grants, "field_denials": denials,
                "expires_at": expires_at})
    return {"success": True, "clearance_profile": profile, "field_grants": grants, "field_denials": denials,
            "error": None}


def _suggested(trust):
    for threshold, profile in ((85, "inner_circle"), (70, "trusted"), (50, "social"), (30, "professional"),
                               (10, "public")):
        if trust >= threshold:
            return profile
    return "none"


@operation("suggest-clearance")
def suggest_clearance(ctx):
    _acct, wisp = _user_and_wisp(ctx, password_allowed=False)
    conn = ctx.db()
    row = _load_rel(conn, wisp["wisp_id"], ctx.arg(2, "entity_id"))
    if row is None:
        return {"success": False, "error": "Relationship not found"}
    record = _record(conn, wisp, row, _trust_profile(conn, wisp["wisp_id"]))
    suggested = _suggested(record["trust"])
    return {"success": True, "current_profile": record["clearance_profile"], "suggested_profile": suggested,
            "reason": "Trust is %d/100" % round(record["trust"]), "error": None}


def _request_data(row):
    return {"request_id": row["request_id"], "requester_id": row["requester_id"],
            "requester_name": row["requester_name"], "requested_level": row["requested_level"],
            "requested_categories": json.loads(row["requested_categories"]), "reason": row["reason"],
            "status": row["status"], "created_at": row["created_at"], "expires_at": row["expires_at"],
            "resolved_at": row["resolved_at"], "resolved_by": row["resolved_by"],
            "denial_reason": row["denial_reason"]}


@operation("get-pending-clearance-requests")
def get_pending_clearance_requests(ctx):
    _acct, wisp = _user_and_wisp(ctx, password_required=True)
    rows = storage.relationships.pending_clearance_requests(ctx.db(), wisp["wisp_id"], now_seconds())
    return {"success": True, "requests": [_request_data(r) for r in rows], "error": None}


def _resolve(ctx, approve):
    acct, wisp = _user_and_wisp(ctx, password_required=True)
    request_id = ctx.arg(2, "request_id")
    extra = ctx.optional_arg(3, "")
    conn = ctx.db()
    with storage.writing(conn):
        row = storage.relationships.clearance_request(conn, request_id, wisp["wisp_id"])
        if row is None:
            return {"success": False, "request": None, "error": "Clearance request not found"}
        if row["status"] != "pending" or row["expires_at"] <= now_seconds():
            return {"success": False, "request": _request_data(row), "error": "Clearance request is no longer pending"}
        at = now_seconds()
        if approve:
            expires_at = None
            if extra != "":
                if not extra.isdigit() or int(extra) == 0 or len(extra) > 6:
                    raise BackendError("Invalid expiry: %s (a positive number of days)" % extra)
                expires_at = at + int(extra) * 86400
            rel = _load_rel(conn, wisp["wisp_id"], row["requester_id"])
            state = _state_of(rel) if rel else _new_state(None, False)
            state.update({"clearance_profile": row["requested_level"], "clearance_expires_at": expires_at})
            _save_rel(conn, wisp["wisp_id"], row["requester_id"], rel["entity_name"] if rel else row["requester_name"],
                      rel["entity_type"] if rel else "wisp", state)
            storage.relationships.approve_clearance_request(conn, request_id, at, acct.user_id)
            _audit(conn, wisp["wisp_id"], row["requester_id"], "request_approved",
                   {"request_id": request_id, "level": row["requested_level"], "expires_at": expires_at})
        else:
            storage.relationships.deny_clearance_request(conn, request_id, at, acct.user_id, extra or None)
            _audit(conn, wisp["wisp_id"], row["requester_id"], "request_denied",
                   {"request_id": request_id, "reason": extra or None})
        row = storage.relationships.clearance_request(conn, request_id)
    return {"success": True, "request": _request_data(row), "error": None}


@operation("approve-clearance-request")
def approve_clearance_request(ctx):
    return _resolve(ctx, True)


@operation("deny-clearance-request")
def deny_clearance_request(ctx):
    return _resolve(ctx, False)


@operation("get-clearance-audit-log")
def get_clearance_audit_log(ctx):
    _acct, wisp = _user_and_wisp(ctx, password_required=True)
    # The app sends the limit and the entity filter only when given: a lone third argument that
    # reads as a whole number is the limit, anything else the filter.
    rest = ctx.args[2:4]
    limit, entity = 100, None
    if len(rest) == 2:
        limit, entity = rest
    elif len(rest) == 1:
        if re.fullmatch(r"-?\d+", rest[0]):
            limit = rest[0]
        else:
            entity = rest[0]
    limit = int(limit) if re.fullmatch(r"-?\d+", str(limit)) else 100
    if limit < 0:
        limit = 100
    rows = storage.relationships.audit_entries(ctx.db(), wisp["wisp_id"], min(limit, 1000), entity)
    entries = [{"timestamp": r["timestamp"], "entity_id": r["entity_id"], "action": r["action"],
                "details": json.loads(r["details"])} for r in rows]
    return {"success": True, "entries": entries, "count": len(entries), "error": None}


# --- owner information, sealed under the account's key

def _owner_info(conn, acct, wisp_id):
    sealed = storage.relationships.owner_information(conn, wisp_id)
    return acct.open_json(sealed) if sealed is not None else {}


def _store_owner_info(conn, acct, wisp_id, info):
    storage.relationships.put_owner_information(conn, wisp_id, acct.seal_json(info))


@operation("get-owner-info")
def get_owner_info(ctx):
    acct, wisp = _user_and_wisp(ctx, password_required=True)
    info = _owner_info(ctx.db(), acct, wisp["wisp_id"])
    by_sensitivity = {s: 0 for s in SENSITIVITIES}
    for fields in info.values():
        for item in fields.values():
            by_sensitivity[item["sensitivity"]] = by_sensitivity.get(item["sensitivity"], 0) + 1
    summary = {"total_fields": sum(by_sensitivity.values()), "categories": sorted(info),
               "by_sensitivity": by_sensitivity}
    return {"success": True, "owner_info": info, "summary": summary, "error": None}


def _owner_change(ctx, change):
    acct, wisp = _user_and_wisp(ctx, password_required=True)
    acct.unlock()
    conn = ctx.db()
    with account.sealing_write(acct, conn):
        info = _owner_info(conn, acct, wisp["wisp_id"])
        answer = change(info)
        if answer.get("success"):
            _store_owner_info(conn, acct, wisp["wisp_id"], info)
    return answer


def _sensitivity(text):
    value = text or "private"
    if value not in SENSITIVITIES:
        raise BackendError("Invalid sensitivity: %s. Must be one of: public, private, secret" % value)
    return value


@operation("set-owner-info-field")
def set_owner_info_field(ctx):
    category, key, value = ctx.arg(2, "category"), ctx.arg(3, "key"), ctx.arg(4, "value")
    if not category or not key:
        raise BackendError("Category and key are required")
    sensitivity = _sensitivity(ctx.optional_arg(5, ""))
    source = ctx.optional_arg(6, "explicit")
    confidence_text = ctx.optional_arg(7, "100")
    if not re.fullmatch(r"-?\d{1,10}", confidence_text) or not 0 <= int(confidence_text) <= 100:
        raise BackendError("Invalid confidence: %s (0 to 100)" % confidence_text)
    block_id = ctx.optional_arg(8)

    def change(info):
        info.setdefault(category, {})[key] = {"value": value, "sensitivity": sensitivity, "source": source,
                                              "confidence": int(confidence_text), "block_id": block_id or None,
                                              "updated_at": now_seconds()}
        return {"success": True, "message": "Saved %s.%s" % (category, key), "error": None}

    return _owner_change(ctx, change)


@operation("delete-owner-info-field")
def delete_owner_info_field(ctx):
    category, key = ctx.arg(2, "category"), ctx.arg(3, "key")

    def change(info):
        if key not in info.get(category, {}):
            return {"success": False, "message": None, "error": "No such owner information: %s.%s" % (category, key)}
        del info[category][key]
        if not info[category]:
            del info[category]
        return {"success": True, "message": "Deleted %s.%s" % (category, key), "error": None}

    return _owner_change(ctx, change)


@operation("update-owner-info-sensitivity")
def update_owner_info_sensitivity(ctx):
    category, key = ctx.arg(2, "category"), ctx.arg(3, "key")
    sensitivity = ctx.arg(4, "sensitivity")
    if sensitivity not in SENSITIVITIES:
        raise BackendError("Invalid sensitivity: %s. Must be one of: public, private, secret" % sensitivity)

    def change(info):
        item = info.get(category, {}).get(key)
        if item is None:
            return {"success": False, "message": None, "error": "No such owner information: %s.%s" % (category, key)}
        item["sensitivity"] = sensitivity
        return {"success": True, "message": "%s.%s is now %s" % (category, key, sensitivity), "error": None}

    return _owner_change(ctx, change)
