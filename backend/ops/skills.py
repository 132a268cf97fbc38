"""Each wisp's skills document: stored as the page composed it, read back unchanged, and changed
here only by experience gains and unlocks, which are told to the wisp's chain watches as
"xp_gained" and "skill_unlocked".

The skill operations carry no password; they act only on a wisp of the account that signed in
last, and a stored document that cannot be read is an error, never an empty list that the page
would overwrite with its default tree."""
import json

from wisps_backend import account, ids, options, storage
from wisps_backend.errors import BackendError
from wisps_backend.registry import operation

CATEGORY_COLOURS = {
    "ai_reasoning": "#4A90E2", "social_intelligence": "#FF69B4", "coding": "#FFD700",
    "creative_expression": "#FF8C42", "memory_recall": "#9B59B6", "security_privacy": "#E74C3C",
    "board_games": "#00BCD4", "finance": "#00FF88",
}
UNLOCK_THRESHOLD = {"planet": 100, "moon": 50}
MAX_LEVEL = 100
MAX_DOCUMENT = 4 * 1024 * 1024
UNREADABLE = "The stored skills document cannot be read"


def _wisp(ctx):
    user_id = account.known_user(ctx)
    return account.require_wisp(ctx.db(), user_id, ids.wisp_id(ctx.arg(1, "wisp_id")))


def _check_document(value):
    """The skills list of a document; refuses anything the screens could not show."""
    if not isinstance(value, dict) or not isinstance(value.get("skills"), list):
        raise BackendError("Invalid skills document: expected an object with a list of skills")
    seen = set()
    for skill in value["skills"]:
        if not isinstance(skill, dict) or not isinstance(skill.get("id"), str) or not skill["id"]:
            raise BackendError("Invalid skills document: every skill needs a text id")
        if skill["id"] in seen:
            raise BackendError("Invalid skills document: skill %s appears twice" % skill["id"])
        seen.add(skill["id"])
    return value["skills"]


def load(conn, wisp_id):
    """(skills, last_updated) as stored, or (None, None) when nothing is."""
    row = storage.games.skills(conn, wisp_id)
    if row is None:
        return None, None
    try:
        return _check_document(json.loads(row["document"])), row["last_updated"]
    except (ValueError, BackendError):
        raise BackendError(UNREADABLE) from None


def _store(conn, wisp_id, skills, last_updated=None):
    stamp = last_updated or account.iso_time()
    storage.games.put_skills(conn, wisp_id, json.dumps({"skills": skills, "last_updated": stamp}), stamp)
    return stamp


def summary(skills):
    unlocked = [s for s in skills if s.get("unlocked")]
    return {"total_skills": len(skills), "unlocked_skills": len(unlocked),
            "total_xp": sum(s.get("xp") or 0 for s in skills if isinstance(s.get("xp"), (int, float))),
            "mastered_skills": sum(1 for s in skills if s.get("level") == MAX_LEVEL)}


def _answer(wisp_id, skills, last_updated):
    return {"success": True, "wisp_id": wisp_id, "skills": skills, "last_updated": last_updated,
            "summary": summary(skills), "error": None}


@operation("get-wisp-skills")
def get_wisp_skills(ctx):
    wisp = _wisp(ctx)
    options.no_more(ctx.args, 2)
    skills, stamp = load(ctx.db(), wisp["wisp_id"])
    return _answer(wisp["wisp_id"], skills or [], stamp)


@operation("save-wisp-skills")
def save_wisp_skills(ctx):
    wisp = _wisp(ctx)
    text = ctx.arg(2, "skills_json")
    options.no_more(ctx.args, 3)
    if len(text) > MAX_DOCUMENT:
        raise BackendError("Invalid skills document: too large")
    try:
        document = json.loads(text)
    except ValueError as e:
        raise BackendError("Invalid skills document: not JSON (%s)" % e) from None
    skills = _check_document(document)
    stamp = document.get("last_updated") if isinstance(document.get("last_updated"), str) else None
    conn = ctx.db()
    with storage.writing(conn):
        stamp = _store(conn, wisp["wisp_id"], skills, stamp)
    return _answer(wisp["wisp_id"], skills, stamp)


def _find(skills, skill_id):
    for skill in skills:
        if skill.get("id") == skill_id:
            return skill
    raise BackendError("Skill not found: %s" % skill_id)


def _tier(level):
    return "novice" if level < 25 else "intermediate" if level < 50 else "advanced" if level < 75 else "expert"


def _number(value, default=0):
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) else default


def _event_base(skill):
    return {"skill_id": skill["id"], "skill_name": skill.get("name") or skill["id"], "skill_icon": skill.get("icon"),
            "category_color": CATEGORY_COLOURS.get(skill.get("category"), "#888888"), "node_type": skill.get("nodeType")}


def gain(conn, wisp_id, skill_id, amount, evidence_block_id=None):
    """Adds experience to an unlocked skill inside the caller's write; returns the event payload.
    Every full bar is a level; at level 100 the skill is mastered and its bar stays full."""
    skills, stamp = load(conn, wisp_id)
    if skills is None:
        raise BackendError("No skills are stored for this wisp")
    skill = _find(skills, skill_id)
    if not skill.get("unlocked"):
        raise BackendError("Skill is locked: %s" % skill_id)
    max_xp = _number(skill.get("maxXP"), 0) or 1000
    previous = int(_number(skill.get("level")))
    level, xp = previous, _number(skill.get("xp")) + amount
    while xp >= max_xp and level < MAX_LEVEL:
        xp -= max_xp
        level += 1
    if level >= MAX_LEVEL:
        level, xp = MAX_LEVEL, max_xp
    skill.update(xp=round(xp, 4), level=level, tier=_tier(level))
    if evidence_block_id:
        skill.setdefault("evidence", []).append({"block_id": evidence_block_id, "xp_gained": amount})
    _store(conn, wisp_id, skills)
    return dict(_event_base(skill), xp_amount=amount, new_xp=skill["xp"], max_xp=max_xp, previous_level=previous,
                new_level=level, leveled_up=level > previous, maxed_out=level == MAX_LEVEL and previous < MAX_LEVEL)


@operation("add-skill-xp")
def add_skill_xp(ctx):
    wisp = _wisp(ctx)
    skill_id = ctx.arg(2, "skill_id")
    amount = options.integer(ctx.arg(3, "xp_amount"), "xp_amount", minimum=1, maximum=1_000_000)
    evidence = ctx.optional_arg(4)
    options.no_more(ctx.args, 5)
    conn = ctx.db()
    with storage.writing(conn):
        event = gain(conn, wisp["wisp_id"], skill_id, amount, evidence)
    ctx.state.chain_watches.notify(wisp["wisp_id"], "xp_gained", event)
    return {"success": True, "wisp_id": wisp["wisp_id"], **event}


@operation("unlock-skill")
def unlock_skill(ctx):
    """By hand: the parent must be unlocked and hold enough experience (100 for a planet, 50 for
    a moon), the rule the details panel shows."""
    wisp = _wisp(ctx)
    skill_id = ctx.arg(2, "skill_id")
    options.no_more(ctx.args, 3)
    conn = ctx.db()
    with storage.writing(conn):
        skills, _ = load(conn, wisp["wisp_id"])
        if skills is None:
            raise BackendError("No skills are stored for this wisp")
        skill = _find(skills, skill_id)
        if skill.get("unlocked"):
            raise BackendError("Skill is already unlocked: %s" % skill_id)
        parent_id = skill.get("parentSkill")
        parent = next((s for s in skills if s.get("id") == parent_id), None)
        if parent is None:
            raise BackendError("Skill has no parent to unlock it from: %s" % skill_id)
        if not parent.get("unlocked"):
            raise BackendError("Unlock %s first" % (parent.get("name") or parent_id))
        need = UNLOCK_THRESHOLD.get(skill.get("nodeType"), 0)
        if _number(parent.get("xp")) < need:
            raise BackendError("Need %s more XP in %s" % (need - _number(parent.get("xp")), parent.get("name") or parent_id))
        skill["unlocked"] = True
        _store(conn, wisp["wisp_id"], skills)
    event = _event_base(skill)
    ctx.state.chain_watches.notify(wisp["wisp_id"], "skill_unlocked", event)
    return {"success": True, "wisp_id": wisp["wisp_id"], "skill": skill}
