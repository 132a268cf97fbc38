"""A small local model server for tests: lists its models and pulls new ones with NDJSON progress.

The model name picks the behaviour of a pull:
  fail-...     a progress line, then an error line, then the stream ends normally
  stall-...    a progress line with a size, then nothing until the server stops
  garbage-...  a line that is not JSON and half a line, then the end
  missing-...  refused with 404 Not Found
  anything else: manifest, three progress steps, "success"; the model is then listed
A chat (/api/chat) answers "Model reply to: " and the last message, whole or streamed a word a
line, and keeps the request: server.chats is the list of request bodies received, in order.
Run alone (python3 fake_model_server.py PORT, or "serve" to listen where OLLAMA_HOST says, as
the real server does) or start it from a test with start()."""
import http.server
import os
import json
import sys
import threading


class _State:
    def __init__(self, models):
        self.models = list(models)
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.chats = []


def _handler(state):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _json(self, code, value):
            body = json.dumps(value).encode()
            self.send_response(code)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            if self.path != "/api/tags":
                return self._json(404, {"error": "not found"})
            with state.lock:
                models = [{"name": name, "size": 1000} for name in state.models]
            self._json(200, {"models": models})

        def _line(self, data):
            chunk = data if isinstance(data, bytes) else (json.dumps(data) + "\n").encode()
            self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.flush()

        def _chat(self, body):
            with state.lock:
                state.chats.append(body)
            messages = body.get("messages") if isinstance(body, dict) else None
            if not isinstance(messages, list) or not messages:
                return self._json(400, {"error": "messages required"})
            text = "Model reply to: %s" % messages[-1].get("content", "")
            if not body.get("stream", True):
                return self._json(200, {"model": body.get("model"), "done": True,
                                        "message": {"role": "assistant", "content": text}})
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ndjson")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for word in text.split(" "):
                self._line({"message": {"role": "assistant", "content": word + " "}, "done": False})
            self._line({"message": {"role": "assistant", "content": ""}, "done": True})
            self.wfile.write(b"0\r\n\r\n")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            if self.path == "/api/chat":
                try:
                    return self._chat(json.loads(self.rfile.read(length)))
                except ValueError:
                    return self._json(400, {"error": "bad request"})
            try:
                name = json.loads(self.rfile.read(length))["name"]
            except (ValueError, KeyError, TypeError):
                return self._json(400, {"error": "bad request"})
            if name.startswith("missing-"):
                return self._json(404, {"error": "model not found"})
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ndjson")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if name.startswith("garbage-"):
                self._line(b"<html>not a progress stream</html>\n")
                self._line(b"{\"status\": \"half a line")
                self.wfile.write(b"0\r\n\r\n")
                return
            self._line({"status": "pulling manifest"})
            if name.startswith("fail-"):
                self._line({"error": "pull model manifest: file does not exist"})
            elif name.startswith("stall-"):
                self._line({"status": "pulling 8eeb52dfb3bb", "digest": "sha256:8eeb",
                            "total": 4 * 1024 * 1024, "completed": 1024 * 1024})
                state.stop.wait()
                return
            else:
                total = 4 * 1024 * 1024
                for step in (1, 2, 4):
                    # A line split across two chunks, as a real stream may deliver it.
                    text = json.dumps({"status": "pulling 8eeb52dfb3bb", "digest": "sha256:8eeb",
                                       "total": total, "completed": total * step // 4}) + "\n"
                    self._line(text[:10].encode())
                    self._line(text[10:].encode())
                    # Paced as a download is, so a page shows each step.
                    state.stop.wait(0.3)
                self._line({"status": "verifying sha256 digest"})
                self._line({"status": "success"})
                with state.lock:
                    if name not in state.models:
                        state.models.append(name)
            self.wfile.write(b"0\r\n\r\n")

    return Handler


def start(port=0, models=("llama3.2:1b",)):
    """Starts the server on a thread; returns (server, its base address). server.shutdown_all()
    ends it and any stalled stream."""
    state = _State(models)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), _handler(state))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def shutdown_all():
        state.stop.set()
        server.shutdown()
        server.server_close()
    server.shutdown_all = shutdown_all
    server.chats = state.chats
    return server, "http://127.0.0.1:%d" % server.server_address[1]


def _port(argv):
    """The port to serve on: the argument, or as "serve" under OLLAMA_HOST (host:port)."""
    if len(argv) > 1 and argv[1] == "serve":
        return int(os.environ.get("OLLAMA_HOST", "127.0.0.1:11434").rsplit(":", 1)[1])
    return int(argv[1]) if len(argv) > 1 else 0


if __name__ == "__main__":
    srv, url = start(_port(sys.argv))
    print(url, flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        srv.shutdown_all()
