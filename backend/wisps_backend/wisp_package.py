"""A wisp as one package: the fields of its row and its permanent blocks, opened. Publishing to
the chain and account backups both carry wisps this way, and restore them from it."""
from . import chain, storage
from .errors import BackendError

FIELDS = ("wisp_id", "name", "ai_provider", "ai_model", "favorite_color", "voice_model", "tts_enabled",
          "evaluation_model", "owner_pubkey", "creator", "birth_timestamp", "created_at", "home_blockchain",
          "network", "nft_category_id", "mint_txid", "commitment", "recipient_address", "wallet_address",
          "wallet_owner_q_address")


def build(conn, acct, wisp):
    rows = storage.blocks.all_blocks(conn, wisp["wisp_id"])
    blocks = [dict(chain.permanent_block(r, acct), content=chain.block_content(r, acct)) for r in rows]
    if any(isinstance(b["content"], dict) and b["content"].get("error") == "Failed to decrypt block content"
           and b["encrypted"] for b in blocks):
        raise BackendError("A block of this wisp cannot be opened with this password")
    return {"wisp": {name: wisp[name] for name in FIELDS}, "blocks": blocks}


def restore(conn, acct, wisp, blocks):
    """The wisp's row and its permanent blocks as packaged, each checked against its hash."""
    values = {name: wisp.get(name) for name in FIELDS}
    values.update(user_id=acct.user_id, status="active", has_avatar=0)
    storage.wisps.insert(conn, values)
    for expected, block in enumerate(blocks):
        number = chain.append_block(conn, values["wisp_id"], block["block_type"], block["content"], block["creator"],
                                    key=acct if block.get("encrypted") else None, timestamp=block["timestamp"])
        if number != expected or storage.blocks.block_hash(conn, values["wisp_id"], number) != block["block_hash"]:
            raise ValueError("block %d does not match its hash" % expected)
