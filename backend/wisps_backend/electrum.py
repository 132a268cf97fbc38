"""The chain peers the stand-in asks: Electrum servers (JSON-RPC over WebSocket) named by the
setting WISPS_ELECTRUM, a comma-separated list, the same servers the page broadcasts to.

Unset, the stand-in reaches no chain (it never sends anything to a public server): `configured()`
is false and the callers fall back to what the data folder knows."""
import json
import os
import re
import threading

from . import system_packages

# Each call has an overall deadline at each server and across them all, not only a limit per read:
# a server that sends notifications and never answers, or drips its answer, fails that call alone.
SERVER_DEADLINE_S = 10
CALL_DEADLINE_S = 20
MAX_ANSWER_BYTES = 2**24


class ChainError(Exception):
    """No server gave an answer; the message says why, for the user."""


class ChainUnknown(ChainError):
    """A server may have received the calls but gave no usable answer: what they did is unknown."""


def servers():
    return [s.strip() for s in os.environ.get("WISPS_ELECTRUM", "").split(",") if s.strip()]


def configured():
    return bool(servers())


def _websockets():
    return system_packages.load("websockets")


def _failed(reply):
    error = reply.get("error")
    return ChainError(error.get("message", str(error)) if isinstance(error, dict) else str(error))


async def _ask(url, calls, sent):
    """The answers of `calls` ([(method, params)]) over one connection, in order; a ChainError in
    place of each one the server refuses. Every call is sent before the first answer is read
    (all are reads), so a long list (a roster's balances) costs one round trip, not one each.
    `sent` is set once the calls have gone out."""
    websockets = _websockets()
    replies = {}
    async with websockets.connect(url, open_timeout=SERVER_DEADLINE_S, close_timeout=1,
                                  max_size=MAX_ANSWER_BYTES) as ws:
        for number, (method, params) in enumerate(calls, 1):
            await ws.send(json.dumps({"jsonrpc": "2.0", "id": number, "method": method, "params": params}))
        sent.set()
        while len(replies) < len(calls):
            try:
                reply = json.loads(await ws.recv())
            except ValueError:
                raise ChainUnknown("The chain server answered something unreadable") from None
            number = reply.get("id") if isinstance(reply, dict) else None
            # Notifications carry no id, and an id not asked for is not an answer.
            if isinstance(number, int) and not isinstance(number, bool) and 1 <= number <= len(calls):
                replies.setdefault(number, reply)
    return [_failed(replies[n]) if replies[n].get("error") else replies[n].get("result")
            for n in range(1, len(calls) + 1)]


def requests(calls, refusals=False):
    """The first configured server's answers to `calls`, servers tried in order, each within its
    deadline and all within the call's; ChainError when a server refuses one (with `refusals`, that
    call's answer is the ChainError), ChainUnknown when none answered after one of them may have
    received the calls, ChainError when none could be asked."""
    import asyncio  # here, not at the top: heavy, and only chain requests need it
    import time

    ends = time.monotonic() + CALL_DEADLINE_S
    failures, reached = [], False
    for url in servers():
        left = min(SERVER_DEADLINE_S, ends - time.monotonic())
        if left <= 0:
            failures.append("%s: not asked, the call's time was up" % url)
            continue
        sent = threading.Event()
        try:
            answers = asyncio.run(asyncio.wait_for(_ask(url, calls, sent), left))
        except ChainUnknown:
            reached = True
            failures.append("%s: an unreadable answer" % url)
        except asyncio.TimeoutError:
            reached = reached or sent.is_set()
            failures.append("%s: no answer within %g s" % (url, left if left < 1 else round(left)))
        except Exception as e:  # noqa: BLE001  whatever one server does wrong, the next is tried
            reached = reached or sent.is_set()
            failures.append("%s: %s" % (url, type(e).__name__))
        else:
            refused = next((a for a in answers if isinstance(a, ChainError)), None)
            if refused is not None and not refusals:
                raise refused
            return answers
    text = "No chain server answered (%s)" % ("; ".join(failures) or "none configured")
    raise (ChainUnknown if reached else ChainError)(text)


def request(method, params):
    return requests([(method, params)])[0]


def token_coins(address):
    """The address's unspent outputs that carry tokens, as the server lists them."""
    result = request("blockchain.address.listunspent", [address, "tokens_only"])
    if not isinstance(result, list):
        raise ChainError("The chain server's answer is not a list of coins")
    return result


# What a server answers for a transaction it holds already: it is on the network.
_ALREADY_KNOWN = ("txn-already-known", "txn-already-in-mempool", "transaction already in block chain")


def broadcast(hex_text):
    """The transaction id the server answers. ChainError: refused, not sent on; ChainUnknown: it
    may or may not be on the network."""
    from . import mint

    try:
        result = request("blockchain.transaction.broadcast", [hex_text])
    except ChainUnknown:
        raise
    except ChainError as e:
        if any(known in str(e) for known in _ALREADY_KNOWN):
            return mint.txid(hex_text)
        raise
    if not isinstance(result, str):
        raise ChainUnknown("The chain server's answer is not a transaction id")
    return result


_TXID = re.compile(r"[0-9a-f]{64}")


def _natural(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def coins(address):
    """The address's unspent outputs without tokens: [(txid, index, value, height)], each checked
    against its transaction."""
    return coins_of_many([address])[0]


def coins_of_many(addresses):
    """coins() of each address, asked over one connection; in the order given."""
    if not addresses:
        return []
    listed = [_coins(r) for r in requests([("blockchain.address.listunspent", [a, "exclude_tokens"])
                                           for a in addresses])]
    _check_coins(addresses, listed)
    return listed


def _coins(result):
    if not isinstance(result, list):
        raise ChainError("The chain server's answer is not a list of coins")
    found = {}
    for coin in result:
        if not (isinstance(coin, dict) and _TXID.fullmatch(str(coin.get("tx_hash"))) and _natural(coin.get("tx_pos"))
                and _natural(coin.get("value")) and isinstance(coin.get("height"), int)):
            raise ChainError("The chain server's list of coins is malformed")
        if coin.get("token_data"):
            continue  # a server that ignores the filter: token coins are not ours to spend here
        # A coin listed twice is one coin: counted twice it would double the balance and be
        # signed twice into one transaction.
        found.setdefault((coin["tx_hash"], coin["tx_pos"]), (coin["tx_hash"], coin["tx_pos"], coin["value"],
                                                            coin["height"]))
    return list(found.values())


def _check_coins(addresses, listed):
    """Refuses a list of coins whose transactions do not pay the address the value listed."""
    from . import mint

    raws = transactions(c[0] for coins_ in listed for c in coins_)
    decoded = {}
    for address, found in zip(addresses, listed):
        locking = mint.address_locking(address)
        for txid, index, value, _ in found:
            if txid not in decoded:
                try:
                    decoded[txid] = mint.decode(raws[txid])["outputs"]
                except ValueError:
                    raise ChainError("The chain server's transaction %s is unreadable" % txid) from None
            outputs = decoded[txid]
            if (index >= len(outputs) or outputs[index]["lockingBytecode"] != locking
                    or outputs[index]["valueSatoshis"] != value or outputs[index].get("token")):
                raise ChainError("The chain server listed coins that are not this wallet's")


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


def transactions(txids, known_only=False):
    """{txid: raw hex} of the transactions, each checked to be the one asked for; `known_only`: a
    transaction the server does not know is left out rather than failing the call."""
    from . import mint

    txids = list(dict.fromkeys(txids))
    raws = requests([("blockchain.transaction.get", [txid]) for txid in txids], refusals=known_only) if txids else []
    found = {}
    for txid, raw in zip(txids, raws):
        if isinstance(raw, ChainError):
            continue
        try:
            if not isinstance(raw, str) or mint.txid(raw) != txid:
                raise ValueError("another transaction")
        except ValueError:
            raise ChainError("The chain server answered another transaction for %s" % txid) from None
        found[txid] = raw
    return found
