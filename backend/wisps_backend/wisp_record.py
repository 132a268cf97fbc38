"""The Wisp record the app reads: its 48 keys, every one present. The wisp's evaluation model is
kept with the wisp but is not part of the record."""
import os

from . import account, chain, storage

KEYS = (
    "wisp_id", "name", "ai_provider", "ai_model", "genesis_prompt", "favorite_color", "voice_model",
    "tts_enabled", "creator", "birth_timestamp", "home_blockchain", "created_at", "trust_score",
    "memory_blocks_count", "friends_count", "total_relationships", "best_friend", "close_friends",
    "acquaintances", "strangers", "highest_trust", "lowest_trust", "total_messages_sent",
    "total_messages_received", "total_collaborations", "successful_joint_tasks", "failed_joint_tasks",
    "avg_reliability", "avg_honesty", "avg_responsiveness", "avg_compatibility", "status",
    "nft_category_id", "mint_txid", "recipient_address", "public_key", "genesis_block_hash", "commitment",
    "bcmr_uri", "avatar_ipfs_cid", "avatar_url", "avatar_local_path", "network", "block_breakdown",
    "wallet_address", "wallet_owner_pubkey", "wallet_wisp_pubkey", "wallet_owner_q_address",
)

# Relationship figures belong to later work; until then a wisp has none.
_ZERO_COUNTS = ("friends_count", "total_relationships", "close_friends", "acquaintances", "strangers",
                "total_messages_sent", "total_messages_received", "total_collaborations",
                "successful_joint_tasks", "failed_joint_tasks")


def avatar_path(data_dir, user_id, wisp_id):
    return os.path.join(account.wisp_dir(data_dir, user_id, wisp_id), "avatar.png")


def build(conn, data_dir, row, key):
    """The record of the wisp in `row`; `key` opens a sealed genesis prompt."""
    record = dict.fromkeys(KEYS)
    for name in ("wisp_id", "name", "ai_provider", "ai_model", "favorite_color", "voice_model", "creator",
                 "birth_timestamp", "home_blockchain", "created_at", "status", "nft_category_id", "mint_txid",
                 "recipient_address", "commitment", "network", "wallet_address", "wallet_owner_q_address",
                 "avatar_ipfs_cid"):
        record[name] = row[name]
    record["tts_enabled"] = bool(row["tts_enabled"])
    genesis = chain.genesis_content(conn, row["wisp_id"], key)
    record["genesis_prompt"] = genesis.get("genesis_prompt", "")
    record["genesis_block_hash"] = storage.blocks.block_hash(conn, row["wisp_id"], 0)
    counts = chain.block_counts(conn, row["wisp_id"])
    # Every memory block of the wisp, its open session's included: the count the chain state gives.
    record["memory_blocks_count"] = sum(counts.values()) + chain.session_count(conn, row["wisp_id"])
    record["block_breakdown"] = counts
    for name in _ZERO_COUNTS:
        record[name] = 0
    if row["mint_txid"] or row["owner_pubkey"]:
        record["wallet_owner_pubkey"] = row["owner_pubkey"]
    wallet = storage.wallets.get(conn, row["wisp_id"])
    if wallet is not None:
        record["wallet_address"] = record["wallet_address"] or wallet["address"]
        record["wallet_wisp_pubkey"] = wallet["wisp_pubkey"]
    if row["has_avatar"]:
        record["avatar_local_path"] = avatar_path(data_dir, row["user_id"], row["wisp_id"])
    return record
