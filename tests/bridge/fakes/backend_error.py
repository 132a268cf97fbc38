"""Reports an error of its own for every request."""
import fakelib

fakelib.run(lambda request: fakelib.send({"id": request["id"], "error": "Wallet is locked"}))
