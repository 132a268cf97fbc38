"""The chain peers the stand-in asks: Electrum servers (JSON-RPC over WebSocket) named by the
setting WISPS_ELECTRUM, a comma-separated list, the same servers the page broadcasts to.

Unset, the stand-in reaches no chain (it never sends anything to a public server): `configured()`
is false and the callers fall back to what the data folder knows."""
import json
import os

from . import system_packages

TIMEOUT_S = 15


class ChainError(Exception):
    """No server gave an answer; the message says why, for the user."""


def servers():
    return [s.strip() for s in os.environ.get("WISPS_ELECTRUM", "").split(",") if s.strip()]


def configured():
    return bool(servers())


def _websockets():
    return system_packages.load("websockets")


async def _ask(url, method, params):
    import asyncio
    websockets = _websockets()
    async with websockets.connect(url, open_timeout=TIMEOUT_S, close_timeout=1, max_size=2**24) as ws:
        await ws.send(json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params}))
        while True:
            reply = json.loads(await asyncio.wait_for(ws.recv(), TIMEOUT_S))
            if isinstance(reply, dict) and reply.get("id") == 1:
                break
    if reply.get("error"):
        error = reply["error"]
        raise ChainError(error.get("message", str(error)) if isinstance(error, dict) else str(error))
    return reply.get("result")


def request(method, params):
    """The first answer of the configured servers, tried in order; ChainError when none answers."""
    import asyncio  # here, not at the top: heavy, and only chain requests need it

    failures = []
    for url in servers():
        try:
            return asyncio.run(_ask(url, method, params))
        except ChainError:
            raise
        except Exception as e:  # noqa: BLE001  whatever one server does wrong, the next is tried
            failures.append("%s: %s" % (url, type(e).__name__))
    raise ChainError("No chain server answered (%s)" % ("; ".join(failures) or "none configured"))


def token_coins(address):
    """The address's unspent outputs that carry tokens, as the server lists them."""
    result = request("blockchain.address.listunspent", [address, "tokens_only"])
    if not isinstance(result, list):
        raise ChainError("The chain server's answer is not a list of coins")
    return result


def broadcast(hex_text):
    result = request("blockchain.transaction.broadcast", [hex_text])
    if not isinstance(result, str):
        raise ChainError("The chain server's answer is not a transaction id")
    return result
