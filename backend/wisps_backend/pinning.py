"""The pinning service and the IPFS gateway as the backend reaches them over HTTP.

Addresses are settings: WISPS_PINATA_API (the pinning API) and WISPS_IPFS_GATEWAY (the gateway
that serves /ipfs/<cid>); development mode and tests point them at the loopback stand-in
(ipfs_node). Every download is checked against its CID before it is used, and every call ends
at an overall deadline: a server that answers slowly enough never trips a wait per read."""
import json
import os
import re
import secrets
import urllib.error
import urllib.parse

from . import backup_file, cid, deadline_http, files
from .errors import BackendError

DEFAULT_API = "https://api.pinata.cloud"
DEFAULT_GATEWAY = "https://gateway.pinata.cloud"
TIMEOUT_S = 120  # the longest wait for any one piece of an answer
DEADLINE_S = 600  # the longest a whole call may take, a backup's upload or download included
_JWT_PART = re.compile(r"[A-Za-z0-9_-]+")
# What our uploads carry, so a listing finds them among whatever else the account pins.
APP_TAG = "wisps"


def api_base():
    return (os.environ.get("WISPS_PINATA_API") or DEFAULT_API).rstrip("/")


def gateway_base():
    return (os.environ.get("WISPS_IPFS_GATEWAY") or DEFAULT_GATEWAY).rstrip("/")


def check_token(token):
    """A Pinata token has the form of a JSON Web Token: three base64url parts separated by dots."""
    token = (token or "").strip()
    parts = token.split(".")
    if len(parts) != 3 or not all(_JWT_PART.fullmatch(p) for p in parts):
        raise BackendError("Pinata keys are JSON Web Tokens: three parts separated by dots")
    return token


def _request(url, **options):
    import urllib.request  # with TLS: ~7 MB the idle backend does without
    return urllib.request.Request(url, **options)


def _opened(request):
    """The answer to `request`, opened within the call's deadline (which goes on while it is read)."""
    deadline = deadline_http.Deadline(DEADLINE_S, "The pinning service or gateway")
    try:
        return deadline_http.Answer(deadline_http.opener(deadline).open(request, timeout=TIMEOUT_S), deadline)
    except urllib.error.HTTPError as e:
        detail = ""
        try:
            body = json.loads(e.read(4096) or b"{}")
            detail = body.get("error") if isinstance(body.get("error"), str) else ""
        except (ValueError, AttributeError, OSError):
            pass
        finally:
            deadline.cancel()
            e.close()
        if deadline.passed:
            raise deadline.error() from None
        if e.code in (401, 403):
            raise BackendError("The pinning service refused the Pinata key") from None
        raise BackendError("The pinning service answered %d%s" % (e.code, ": " + detail if detail else "")) from None
    except (urllib.error.URLError, OSError) as e:
        deadline.cancel()
        if deadline.passed:
            raise deadline.error() from None
        reason = getattr(e, "reason", e)
        raise BackendError("Cannot reach the pinning service: %s" % reason) from None
    except BaseException:
        deadline.cancel()
        raise


def _read_json(response, limit=8 << 20):
    with response:
        data = response.read(limit + 1)
    if len(data) > limit:
        raise BackendError("The pinning service answered too much")
    try:
        return json.loads(data)
    except ValueError:
        raise BackendError("The pinning service answered something unreadable") from None


def pin_bytes(token, data, name, keyvalues):
    """Uploads `data` as one file; its CID, checked to be the CID of the bytes sent."""
    boundary = "wisps-" + secrets.token_hex(12)
    metadata = json.dumps({"name": name, "keyvalues": dict(keyvalues, app=APP_TAG)})
    body = b"".join([
        ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" % (boundary, name)).encode("utf-8"), data, b"\r\n",
        ("--%s\r\nContent-Disposition: form-data; name=\"pinataMetadata\"\r\n\r\n%s\r\n" % (boundary, metadata))
        .encode("utf-8"),
        ("--%s\r\nContent-Disposition: form-data; name=\"pinataOptions\"\r\n\r\n{\"cidVersion\": 1}\r\n"
         % boundary).encode("utf-8"),
        ("--%s--\r\n" % boundary).encode("ascii"),
    ])
    request = _request(api_base() + "/pinning/pinFileToIPFS", data=body, method="POST", headers={
        "Authorization": "Bearer " + check_token(token),
        "Content-Type": "multipart/form-data; boundary=" + boundary})
    answer = _read_json(_opened(request))
    pinned = answer.get("IpfsHash") if isinstance(answer, dict) else None
    if pinned != cid.of(data):
        raise BackendError("The pinning service answered a CID that does not match the upload")
    return pinned


def list_pins(token, kind):
    """Our pins of `kind` in the account, newest first: [{cid, name, date, size_bytes}]."""
    query = urllib.parse.urlencode({
        "status": "pinned", "pageLimit": "100",
        "metadata[keyvalues]": json.dumps({"app": {"value": APP_TAG, "op": "eq"}, "kind": {"value": kind, "op": "eq"}}),
    })
    request = _request(api_base() + "/data/pinList?" + query,
                       headers={"Authorization": "Bearer " + check_token(token)})
    answer = _read_json(_opened(request))
    rows = answer.get("rows") if isinstance(answer, dict) else None
    if not isinstance(rows, list):
        raise BackendError("The pinning service answered something unreadable")
    found = []
    for row in rows:
        if not isinstance(row, dict) or not isinstance(row.get("ipfs_pin_hash"), str):
            continue
        meta = row.get("metadata") if isinstance(row.get("metadata"), dict) else {}
        size = row.get("size")
        found.append({"cid": row["ipfs_pin_hash"], "name": str(meta.get("name") or row["ipfs_pin_hash"]),
                      "date": row.get("date_pinned") if isinstance(row.get("date_pinned"), str) else None,
                      "size_bytes": size if isinstance(size, int) and size >= 0 else 0})
    found.sort(key=lambda b: b["date"] or "", reverse=True)
    return found


def fetch(content_id):
    """The bytes of `content_id` from the gateway, capped and checked against the CID."""
    import http.client

    content_id = cid.checked(content_id)
    request = _request(gateway_base() + "/ipfs/" + content_id)
    limit = backup_file.max_payload_bytes()
    too_large = BackendError("The content on IPFS is larger than this app accepts")
    try:
        with _opened(request) as response:
            # A declared length over the bound is refused before the body is read.
            declared = response.headers.get("Content-Length")
            if declared is not None and declared.strip().isdigit() and int(declared) > limit:
                raise too_large
            data = files.read_bounded(response, limit)
    except (OSError, http.client.HTTPException) as e:
        raise BackendError("The IPFS gateway stopped answering: %s" % (getattr(e, "strerror", None) or e)) from None
    except BackendError as e:
        if "answered 404" in e.message:
            raise BackendError("No backup was found on IPFS under this CID") from None
        raise
    if data is None:
        raise too_large
    cid.verify(content_id, data)
    return data
