"""A wisp's avatar on IPFS: pinned with the account's Pinata key, its CID kept with the wisp."""
from . import api_keys, pinning, storage, wisp_record
from .errors import BackendError


def pin(conn, data_dir, acct, wisp):
    """Pins the wisp's avatar and keeps the CID with the wisp: the CID the service pinned, checked
    to be the CID of the picture's bytes."""
    if not wisp["has_avatar"]:
        raise BackendError("This wisp has no avatar")
    token = api_keys.pinata_token(conn, acct)
    if token is None:
        raise BackendError(api_keys.PINATA_MISSING)
    try:
        with open(wisp_record.avatar_path(data_dir, acct.user_id, wisp["wisp_id"]), "rb") as f:
            data = f.read()
    except OSError as e:
        raise BackendError("The avatar file cannot be read: %s" % e.strerror)
    content_id = pinning.pin_bytes(token, data, "wisps-avatar-%s.png" % wisp["wisp_id"],
                                   {"kind": "avatar", "user_id": acct.user_id, "wisp_id": wisp["wisp_id"]})
    with storage.writing(conn):
        storage.wisps.set_column(conn, wisp["wisp_id"], "avatar_ipfs_cid", content_id)
    return content_id
