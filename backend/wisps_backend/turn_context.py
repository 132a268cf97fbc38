"""What a wisp's next turn is given: who it is, the newest blocks of its session and the newest
blocks of its chain. The context preview lists these blocks and the chat turn sends them to the
model, both from gather(), so what the preview shows is what the model gets."""
import json

from . import chain, storage

RECENT_BLOCKS = 10


def gather(conn, acct, wisp):
    """{"session": the session's newest blocks, oldest first; "session_total": how many the
    session holds; "recent": the chain's newest blocks, newest first}. Like the chain, only the
    newest of a long session: this is read again for every turn and every change."""
    wisp_id = wisp["wisp_id"]
    return {
        "session": [chain.session_block(row, acct.user_id)
                    for row in chain.session_page(conn, wisp_id, RECENT_BLOCKS)],
        "session_total": chain.session_count(conn, wisp_id),
        "recent": [chain.permanent_block(row, acct)
                   for row in storage.blocks.newest_blocks(conn, wisp_id, RECENT_BLOCKS)],
    }


def preview_text(block, limit=160):
    """A block's words in a line, as the preview lists it."""
    content = block["content"]
    if isinstance(content, dict):
        content = content.get("content") or content.get("message") or content.get("text") or content
    text = content if isinstance(content, str) else json.dumps(content, ensure_ascii=False)
    return text if len(text) <= limit else text[:limit - 1] + "…"


def _said(block):
    """The chat messages one block stands for."""
    content = block["content"] if isinstance(block["content"], dict) else {}
    kind = block["block_type"]
    if kind == "GENESIS":
        return []  # the system prompt already says who the wisp is
    if kind == "MESSAGE":
        asked, answered = content.get("user_message"), content.get("wisp_response")
        if isinstance(asked, str) and isinstance(answered, str):
            return [{"role": "user", "content": asked}, {"role": "assistant", "content": answered}]
    if kind == "SUMMARY" and isinstance(content.get("summary_text"), str):
        points = [p for p in content.get("key_points") or [] if isinstance(p, str) and p]
        text = content["summary_text"] + ("".join("\n- " + p for p in points))
        return [{"role": "system", "content": "Summary of an earlier session: " + text}]
    if kind == "ACTION" and isinstance(content.get("action_type"), str):
        return [{"role": "system", "content": "You used the tool %s with %s; it gave %s." % (
            content["action_type"], json.dumps(content.get("parameters"), ensure_ascii=False),
            json.dumps(content.get("result"), ensure_ascii=False))}]
    if "error" in content and len(content) == 1:
        return []  # a sealed block that did not open says nothing
    return [{"role": "system", "content": "Earlier (%s): %s" % (kind, preview_text(block, 2000))}]


def model_messages(conn, acct, wisp, gathered, message=None):
    """The chat endpoint's messages: the wisp's genesis prompt as the system message, the chain's
    newest blocks and then the session's, oldest first, then `message` when given."""
    messages = [{"role": "system", "content": chain.system_prompt(conn, wisp, acct)}]
    for block in list(reversed(gathered["recent"])) + gathered["session"]:
        messages += _said(block)
    if message is not None:
        messages.append({"role": "user", "content": message})
    return messages


def estimated_tokens(messages):
    """About how many tokens the messages take: four characters a token."""
    return sum(len(m["content"]) for m in messages) // 4
