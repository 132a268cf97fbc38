"""The chain peers the stand-in asks: Electrum servers (JSON-RPC over WebSocket) named by the
setting WISPS_ELECTRUM, a comma-separated list, the same servers the page broadcasts to.

Unset, the stand-in reaches no chain (it never sends anything to a public server): `configured()`
is false and the callers fall back to what the data folder knows."""
import json
import os
import re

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


def _failed(reply):
    error = reply.get("error")
    return ChainError(error.get("message", str(error)) if isinstance(error, dict) else str(error))


async def _ask(url, calls):
    """The answers of `calls` ([(method, params)]) over one connection, in order; a ChainError
    for the first one the server refuses. Every call is sent before the first answer is read
    (all are reads), so a long list (a roster's balances) costs one round trip, not one each."""
    import asyncio
    websockets = _websockets()
    replies = {}
    async with websockets.connect(url, open_timeout=TIMEOUT_S, close_timeout=1, max_size=2**24) as ws:
        for number, (method, params) in enumerate(calls, 1):
            await ws.send(json.dumps({"jsonrpc": "2.0", "id": number, "method": method, "params": params}))
        while len(replies) < len(calls):
            reply = json.loads(await asyncio.wait_for(ws.recv(), TIMEOUT_S))
            number = reply.get("id") if isinstance(reply, dict) else None
            # Notifications carry no id, and an id not asked for is not an answer.
            if isinstance(number, int) and not isinstance(number, bool) and 1 <= number <= len(calls):
                replies.setdefault(number, reply)
    answers = []
    for number in range(1, len(calls) + 1):
        if replies[number].get("error"):
            raise _failed(replies[number])
        answers.append(replies[number].get("result"))
    return answers


def requests(calls):
    """The first configured server's answers to `calls`, servers tried in order; ChainError when
    none answers."""
    import asyncio  # here, not at the top: heavy, and only chain requests need it

    failures = []
    for url in servers():
        try:
            return asyncio.run(_ask(url, calls))
        except ChainError:
            raise
        except Exception as e:  # noqa: BLE001  whatever one server does wrong, the next is tried
            failures.append("%s: %s" % (url, type(e).__name__))
    raise ChainError("No chain server answered (%s)" % ("; ".join(failures) or "none configured"))


def request(method, params):
    return requests([(method, params)])[0]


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


_TXID = re.compile(r"[0-9a-f]{64}")


def _natural(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def coins(address):
    """The address's unspent outputs without tokens: [(txid, index, value, height)]."""
    return _coins(request("blockchain.address.listunspent", [address, "exclude_tokens"]))


def coins_of_many(addresses):
    """coins() of each address, asked over one connection; in the order given."""
    if not addresses:
        return []
    return [_coins(r) for r in requests([("blockchain.address.listunspent", [a, "exclude_tokens"]) for a in addresses])]


def _coins(result):
    if not isinstance(result, list):
        raise ChainError("The chain server's answer is not a list of coins")
    found = []
    for coin in result:
        if not (isinstance(coin, dict) and _TXID.fullmatch(str(coin.get("tx_hash"))) and _natural(coin.get("tx_pos"))
                and _natural(coin.get("value")) and isinstance(coin.get("height"), int)):
            raise ChainError("The chain server's list of coins is malformed")
        if coin.get("token_data"):
            continue  # a server that ignores the filter: token coins are not ours to spend here
        found.append((coin["tx_hash"], coin["tx_pos"], coin["value"], coin["height"]))
    return found


def history(address):
    """The transactions that touch the address and the chain's height: ([(txid, height)], tip);
    a height of 0 or less is not mined yet."""
    listed, header = requests([("blockchain.address.get_history", [address]), ("blockchain.headers.subscribe", [])])
    if not isinstance(listed, list) or not isinstance(header, dict) or not isinstance(header.get("height"), int):
        raise ChainError("The chain server's history is malformed")
    found = []
    for row in listed:
        if not (isinstance(row, dict) and _TXID.fullmatch(str(row.get("tx_hash"))) and isinstance(row.get("height"), int)):
            raise ChainError("The chain server's history is malformed")
        found.append((row["tx_hash"], row["height"]))
    return found, header["height"]


def transactions(txids):
    """{txid: raw hex} of the transactions, each checked to be the one asked for."""
    from . import mint

    txids = list(dict.fromkeys(txids))
    raws = requests([("blockchain.transaction.get", [txid]) for txid in txids]) if txids else []
    found = {}
    for txid, raw in zip(txids, raws):
        try:
            if not isinstance(raw, str) or mint.txid(raw) != txid:
                raise ValueError("another transaction")
        except ValueError:
            raise ChainError("The chain server answered another transaction for %s" % txid) from None
        found[txid] = raw
    return found
