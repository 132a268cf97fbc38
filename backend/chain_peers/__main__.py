"""Local stand-ins for the chain peers the page broadcasts to: an Electrum server (JSON-RPC 2.0
over WebSocket) and an explorer's push endpoint (HTTP), both on 127.0.0.1.

    python3 -m chain_peers [--mode accept|known|bad-script|silent|bad-id] [--log FILE]
                           [--electrum-port N] [--explorer-port N] [--until-stdin-closes]

Prints one line "READY <electrum ws url> <explorer push url>" once both listen (ports 0: any free
ones), and runs until it is told to stop (SIGTERM), or with --until-stdin-closes until its
standard input closes: the test that started it went away. Every broadcast it receives is appended to
--log as one JSON line {"peer": ..., "hex": ...}, so a test can count broadcasts. --mode decides
the answer to a broadcast:
  accept      the transaction id (double SHA-256 of the bytes, byte-reversed)
  known       an "already known" error, as a server that has it answers
  bad-script  a script verification error
  silent      no answer at all (the client's time-out ends it)
  bad-id      a result that is not a transaction id
In "accept" mode the network's relay rules hold, as nodes keep them: a transaction that spends an
output already spent is refused ("txn-mempool-conflict"), and so is one over the standard size of
100,000 bytes ("tx-size"), one with an output under 546 satoshis that is not a data carrier
("dust"), and one whose fee is under 1 satoshi a byte ("min relay fee not met") or whose outputs
pay more than its inputs bring ("bad-txns-in-belowout"). The fee is judged when the chain knows
every coin the transaction spends; coins of transactions it never saw (tests' funding) are taken
on trust, and so is a transaction it cannot read.
The mode can be changed while running by writing it to --mode-file (read on every broadcast).

An accepted broadcast also changes the stand-in's coins: its outputs become unspent coins and the
coins its inputs name are spent, so "blockchain.address.listunspent" (with the token filters
"include_tokens", "exclude_tokens", "tokens_only") answers for any address what was sent to it,
whichever data folder's wallet sent it. --ledger FILE keeps the accepted transactions, one hex
line each, and replays them at start, so the coins outlive a restart.

Each accepted transaction is mined at once in a block of its own: its height is its place in the
ledger (1, 2, ...), and "blockchain.headers.subscribe" answers the newest height. An address is
asked about for the first time (listunspent without "tokens_only", or get_history) and has no
coins yet: the chain mines a coinbase paying it --fund-new-wallets satoshis (default 1,000,000;
0 funds nothing), so a new wallet has money to spend. "blockchain.address.get_history" and
"blockchain.transaction.get" answer from the same ledger.
"""
import argparse
import asyncio
import hashlib
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import websockets

from wisps_backend import mint
from wisps_backend.errors import BackendError

PUSH_PATH = "/bitcoin-cash/push/transaction"
# The network's relay rules.
MAX_STANDARD_SIZE = 100_000
DUST = 546
RELAY_FEE_PER_BYTE = 1


def txid_of(hex_text):
    return hashlib.sha256(hashlib.sha256(bytes.fromhex(hex_text)).digest()).digest()[::-1].hex()


COINBASE_OUTPOINT = (bytes(32), 0xFFFFFFFF)


def coinbase(locking, value, height):
    """A coinbase paying `value` to `locking`, as a block at `height` would carry it."""
    return mint.encode({"version": 1, "locktime": 0, "outputs": [{"lockingBytecode": locking, "valueSatoshis": value}],
                        "inputs": [{"outpointTransactionHash": COINBASE_OUTPOINT[0], "outpointIndex": COINBASE_OUTPOINT[1],
                                    "unlockingBytecode": b"\x03" + height.to_bytes(3, "little"),
                                    "sequenceNumber": 0xFFFFFFFF}]})


class Coins:
    """The accepted transactions in order (their heights), and their unspent outputs by outpoint."""

    def __init__(self):
        self.unspent = {}
        self.mined = {}  # txid -> (height, hex)
        self.outputs = {}  # txid -> its outputs
        self.touched = {}  # locking bytecode -> [txid], in order
        self.lock = threading.Lock()

    def accept(self, hex_text):
        try:
            tx = mint.decode(hex_text)
        except ValueError:
            return  # the stand-in accepts what it cannot read; it just holds no coins for it
        txid = mint.txid(hex_text)
        with self.lock:
            if txid in self.mined:
                return
            self.mined[txid] = (len(self.mined) + 1, hex_text)
            self.outputs[txid] = tx["outputs"]
            lockings = []
            for i in tx["inputs"]:
                spent = self.unspent.pop((i["outpointTransactionHash"].hex(), i["outpointIndex"]), None)
                if spent is None:
                    spent = self._output(i)
                if spent is not None:
                    lockings.append(spent["lockingBytecode"])
            for n, output in enumerate(tx["outputs"]):
                self.unspent[(txid, n)] = output
                lockings.append(output["lockingBytecode"])
            for locking in dict.fromkeys(lockings):
                self.touched.setdefault(locking, []).append(txid)

    def _output(self, i):
        outputs = self.outputs.get(i["outpointTransactionHash"].hex(), [])
        return outputs[i["outpointIndex"]] if i["outpointIndex"] < len(outputs) else None

    def refusal(self, hex_text):
        """Why a node would not relay the transaction, or None."""
        try:
            tx = mint.decode(hex_text)
        except ValueError:
            return None
        size = len(hex_text) // 2
        if size > MAX_STANDARD_SIZE:
            return "tx-size (%d bytes, over %d)" % (size, MAX_STANDARD_SIZE)
        for o in tx["outputs"]:
            if o["valueSatoshis"] < DUST and not o["lockingBytecode"].startswith(b"\x6a"):
                return "dust (an output of %d sats, under %d)" % (o["valueSatoshis"], DUST)
        with self.lock:
            if mint.txid(hex_text) in self.mined:
                return None
            spent = [self._output(i) for i in tx["inputs"]]
        if any(o is None for o in spent):
            return None
        fee = sum(o["valueSatoshis"] for o in spent) - sum(o["valueSatoshis"] for o in tx["outputs"])
        if fee < 0:
            return "bad-txns-in-belowout (the outputs pay %d sats more than the inputs bring)" % -fee
        if fee < size * RELAY_FEE_PER_BYTE:
            return "min relay fee not met, %d < %d" % (fee, size * RELAY_FEE_PER_BYTE)
        return None

    def conflicts(self, hex_text):
        """Whether the transaction spends an output of a known transaction that is spent already
        (outputs of transactions the chain never saw are taken on trust)."""
        try:
            tx = mint.decode(hex_text)
        except ValueError:
            return False
        with self.lock:
            if mint.txid(hex_text) in self.mined:
                return False
            return any(i["outpointTransactionHash"].hex() in self.mined
                       and (i["outpointTransactionHash"].hex(), i["outpointIndex"]) not in self.unspent
                       for i in tx["inputs"])

    def tip(self):
        with self.lock:
            return len(self.mined)

    def history(self, address):
        locking = mint.address_locking(address)
        with self.lock:
            return [{"tx_hash": txid, "height": self.mined[txid][0]} for txid in self.touched.get(locking, [])]

    def raw(self, txid):
        with self.lock:
            found = self.mined.get(str(txid).lower())
        return found[1] if found else None

    def listunspent(self, address, token_filter="include_tokens"):
        locking = mint.address_locking(address)
        with self.lock:
            found = [(key, o) for key, o in self.unspent.items() if o["lockingBytecode"] == locking]
            heights = {txid: self.mined[txid][0] for (txid, _), _ in found}
        rows = []
        for (txid, n), output in found:
            token = output.get("token")
            if (token_filter == "tokens_only" and token is None) or (token_filter == "exclude_tokens" and token):
                continue
            row = {"height": heights[txid], "tx_hash": txid, "tx_pos": n, "value": output["valueSatoshis"]}
            if token:
                row["token_data"] = {"category": token["category"].hex(), "amount": str(token["amount"])}
                if "nft" in token:
                    row["token_data"]["nft"] = {"capability": token["nft"]["capability"],
                                                "commitment": token["nft"]["commitment"].hex()}
            rows.append(row)
        return rows


class Peers:
    def __init__(self, mode, log_path, mode_file, ledger="", funding=0):
        self.mode = mode
        self.funding = funding
        self.log_path = log_path
        self.mode_file = mode_file
        self.lock = threading.Lock()
        self.coins = Coins()
        self.ledger = ledger
        if ledger:
            try:
                with open(ledger, encoding="utf-8") as f:
                    for line in f:
                        self.coins.accept(line.strip())
            except OSError:
                pass

    def accepted(self, hex_text, locked=False):
        self.coins.accept(hex_text)
        if self.ledger:
            if not locked:
                with self.lock:
                    self._append(hex_text)
            else:
                self._append(hex_text)

    def _append(self, hex_text):
        with open(self.ledger, "a", encoding="utf-8") as f:
            f.write(hex_text + "\n")

    def fund_if_new(self, address):
        """Mines a coinbase to an address the chain has never seen, once."""
        if self.funding <= 0:
            return
        locking = mint.address_locking(address)
        with self.lock:
            with self.coins.lock:
                if locking in self.coins.touched:
                    return
            self.accepted(coinbase(locking, self.funding, self.coins.tip() + 1), locked=True)

    def current_mode(self):
        if self.mode_file:
            try:
                with open(self.mode_file, encoding="utf-8") as f:
                    return f.read().strip() or self.mode
            except OSError:
                pass
        return self.mode

    def received(self, peer, hex_text):
        if self.log_path:
            with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps({"peer": peer, "hex": hex_text}) + "\n")

    def answer(self, hex_text):
        """(result, error) for a broadcast, or None for no answer."""
        mode = self.current_mode()
        try:
            txid = txid_of(hex_text)
        except ValueError:
            return None, {"code": 1, "message": "TX decode failed"}
        if mode == "silent":
            return None
        if mode == "known":
            self.accepted(hex_text)  # the network holds it, so its coins count
            return None, {"code": 1, "message": "the transaction was rejected by network rules.\n\ntxn-already-known"}
        if mode == "bad-script":
            return None, {"code": 1, "message": "the transaction was rejected by network rules.\n\n"
                                                "mandatory-script-verify-flag-failed (Signature must be zero)"}
        if mode == "bad-id":
            return "not-a-txid", None
        refused = self.coins.refusal(hex_text)
        if refused:
            return None, {"code": 1, "message": "the transaction was rejected by network rules.\n\n" + refused}
        if self.coins.conflicts(hex_text):
            return None, {"code": 1, "message": "the transaction was rejected by network rules.\n\n"
                                                "txn-mempool-conflict (a coin it spends is spent already)"}
        self.accepted(hex_text)
        return txid, None


async def electrum(peers, websocket):
    async for message in websocket:
        try:
            request = json.loads(message)
        except ValueError:
            continue
        rid, method = request.get("id"), request.get("method")
        if method == "server.version":
            await websocket.send(json.dumps({"jsonrpc": "2.0", "id": rid, "result": ["Wisps chain stand-in", "1.4"]}))
        elif method == "blockchain.transaction.broadcast":
            params = request.get("params") or [""]
            hex_text = str(params[0])
            peers.received("electrum", hex_text)
            outcome = peers.answer(hex_text)
            if outcome is None:
                continue
            result, error = outcome
            reply = {"jsonrpc": "2.0", "id": rid}
            reply.update({"error": error} if error else {"result": result})
            await websocket.send(json.dumps(reply))
        elif method in ANSWERS:
            params = request.get("params") or []
            reply = {"jsonrpc": "2.0", "id": rid}
            try:
                reply["result"] = ANSWERS[method](peers, [str(p) for p in params])
            except (IndexError, BackendError):
                reply["error"] = {"code": 1, "message": "Invalid params"}
            await websocket.send(json.dumps(reply))
        elif rid is not None:
            await websocket.send(json.dumps({"jsonrpc": "2.0", "id": rid,
                                             "error": {"code": -32601, "message": "unknown method"}}))


def _listunspent(peers, params):
    if params[1:2] != ["tokens_only"]:
        peers.fund_if_new(params[0])
    return peers.coins.listunspent(params[0], *params[1:2])


def _history(peers, params):
    peers.fund_if_new(params[0])
    return peers.coins.history(params[0])


def _transaction(peers, params):
    raw = peers.coins.raw(params[0])
    if raw is None:
        raise BackendError("No such transaction")
    return raw


ANSWERS = {
    "blockchain.address.listunspent": _listunspent,
    "blockchain.address.get_history": _history,
    "blockchain.transaction.get": _transaction,
    "blockchain.headers.subscribe": lambda peers, params: {"height": peers.coins.tip(), "hex": ""},
}


def explorer_handler(peers):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):  # quiet: the test reads the log file
            pass

        def _reply(self, status, body):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Headers", "Content-Type")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_OPTIONS(self):
            self._reply(204, {})

        def do_POST(self):
            if self.path != PUSH_PATH:
                return self._reply(404, {"error": "not found"})
            try:
                length = int(self.headers.get("Content-Length") or 0)
                hex_text = str(json.loads(self.rfile.read(length))["data"])
            except (ValueError, KeyError, TypeError):
                return self._reply(400, {"context": {"error": "Invalid request"}})
            peers.received("explorer", hex_text)
            outcome = peers.answer(hex_text)
            if outcome is None:
                return self._reply(504, {"context": {"error": "Timeout"}})
            result, error = outcome
            if error:
                return self._reply(400, {"context": {"error": error["message"]}})
            return self._reply(200, {"data": {"transaction_hash": result}})

    return Handler


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", default="accept", choices=["accept", "known", "bad-script", "silent", "bad-id"])
    ap.add_argument("--log", default="")
    ap.add_argument("--mode-file", default="")
    ap.add_argument("--electrum-port", type=int, default=0)
    ap.add_argument("--explorer-port", type=int, default=0)
    ap.add_argument("--until-stdin-closes", action="store_true")
    ap.add_argument("--ledger", default="")
    ap.add_argument("--fund-new-wallets", type=int, default=1_000_000)
    args = ap.parse_args()
    peers = Peers(args.mode, args.log, args.mode_file, args.ledger, args.fund_new_wallets)

    http = ThreadingHTTPServer(("127.0.0.1", args.explorer_port), explorer_handler(peers))
    threading.Thread(target=http.serve_forever, daemon=True).start()
    async with websockets.serve(lambda ws, *rest: electrum(peers, ws), "127.0.0.1", args.electrum_port) as server:
        port = server.sockets[0].getsockname()[1]
        print("READY ws://127.0.0.1:%d http://127.0.0.1:%d%s" % (port, http.server_address[1], PUSH_PATH), flush=True)
        if args.until_stdin_closes:
            await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
        else:
            await asyncio.get_running_loop().create_future()
    http.shutdown()


if __name__ == "__main__":
    asyncio.run(main())
