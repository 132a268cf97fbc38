"""A chain server that stands between the client and the local chain peers and misbehaves as told:
it answers honestly, lies, never finishes, drips its answer, lists coins twice or lists another
address's coins. Runs on its own event loop in a thread, on 127.0.0.1."""
import asyncio
import json
import threading

from wisps_backend import electrum


class ChainServer:
    """A chain server on its own event loop in a thread, answering each connection with `handler`."""

    def __init__(self, handler):
        self.loop = asyncio.new_event_loop()
        self._handler = handler
        self._started = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        self._started.wait()

    def _run(self):
        asyncio.set_event_loop(self.loop)
        websockets = electrum._websockets()
        self.server = self.loop.run_until_complete(websockets.serve(self._handler, "127.0.0.1", 0))
        self.url = "ws://127.0.0.1:%d" % self.server.sockets[0].getsockname()[1]
        self._started.set()
        self.loop.run_forever()

    def close(self):
        async def stop():
            self.server.close()
            await self.server.wait_closed()
        asyncio.run_coroutine_threadsafe(stop(), self.loop).result(timeout=30)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self._thread.join(timeout=30)
        self.loop.close()


class HostileChain(ChainServer):
    """`behaviour` (changeable at any time): "honest"; "silent" (notifications, never an answer);
    "drip" (an answer that never ends, one fragment at a time); "duplicate" (each coin listed
    twice); "foreign" (the coins of `foreign_address` in place of the address's); "no-coins" (an
    empty list of coins, the history as it is); "plant" (a transaction that pays the address,
    listed unmined in its history: `planted`, {txid: raw hex})."""

    def __init__(self, upstream):
        self.upstream = upstream
        self.behaviour = "honest"
        self.foreign_address = None
        self.planted = {}
        super().__init__(self._serve)

    async def _serve(self, ws, path=None):
        websockets = electrum._websockets()
        try:
            await self._relay(ws, websockets)
        except (websockets.exceptions.ConnectionClosed, websockets.exceptions.InvalidState):
            pass  # the client gave up on it, as it should

    async def _relay(self, ws, websockets):
        async with websockets.connect(self.upstream, max_size=2**24) as up:
            async for message in ws:
                request = json.loads(message)
                behaviour = self.behaviour
                if behaviour == "silent":
                    while True:
                        await ws.send(json.dumps({"jsonrpc": "2.0", "method": "blockchain.headers.subscribe",
                                                  "params": [{"height": 1, "hex": ""}]}))
                        await asyncio.sleep(0.05)
                if behaviour == "drip":
                    async def fragments():
                        yield '{"jsonrpc": "2.0", "id": %d, "result": "' % request["id"]
                        while True:
                            await asyncio.sleep(0.05)
                            yield "0"
                    await ws.send(fragments())
                    continue
                await ws.send(json.dumps(await self._answer(up, request, behaviour)))

    async def _ask(self, up, method, params):
        await up.send(json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params}))
        while True:
            reply = json.loads(await up.recv())
            if reply.get("id") == 1:
                return reply

    async def _answer(self, up, request, behaviour):
        method, params = request.get("method"), list(request.get("params") or [])
        if method == "blockchain.address.listunspent" and behaviour == "foreign":
            params[0] = self.foreign_address
        reply = await self._ask(up, method, params)
        reply["id"] = request["id"]
        result = reply.get("result")
        if method == "blockchain.address.listunspent" and behaviour == "duplicate" and isinstance(result, list):
            reply["result"] = result + result
        elif method == "blockchain.address.listunspent" and behaviour == "no-coins":
            reply["result"] = []
        elif method == "blockchain.address.get_history" and behaviour == "plant" and isinstance(result, list):
            reply["result"] = result + [{"tx_hash": txid, "height": 0} for txid in self.planted]
        elif method == "blockchain.transaction.get" and params and params[0] in self.planted:
            reply = {"jsonrpc": "2.0", "id": request["id"], "result": self.planted[params[0]]}
        return reply
