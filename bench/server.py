#!/usr/bin/env python3
"""The benchmark's game server: serves one chosen file as /dravik.exe, at full speed or trickled.

    server.py PORT READY_FILE

GET /bench/select?file=PATH&rate=BYTES_PER_S   chooses what /dravik.exe serves (rate 0: full speed)
GET /bench/last                                 the last finished /dravik.exe transfer, as JSON
Writes READY_FILE (its process id) once it listens. Trickled bodies go in 64 KiB blocks.
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

CHUNK = 64 * 1024


class State:
    lock = threading.Lock()
    path = None
    rate = 0
    last = None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, code, body, kind="text/plain"):
        data = body.encode()
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/bench/select":
            q = parse_qs(url.query)
            with State.lock:
                State.path = q["file"][0]
                State.rate = int(q.get("rate", ["0"])[0])
                State.last = None
            return self.answer(200, "ok\n")
        if url.path == "/bench/last":
            with State.lock:
                last = State.last
            return self.answer(200, json.dumps(last) + "\n", "application/json")
        if url.path == "/dravik.exe":
            return self.send_game()
        return self.answer(404, "not here\n")

    def send_game(self):
        start = time.monotonic()
        with State.lock:
            path, rate = State.path, State.rate
        if path is None:
            return self.answer(404, "nothing chosen\n")
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        sent = 0
        try:
            with open(path, "rb") as f:
                if rate <= 0:
                    sent = self.connection.sendfile(f)
                else:
                    while sent < size:
                        # Paced against the start, so that sleeping late does not slow the average.
                        ahead = start + sent / rate - time.monotonic()
                        if ahead > 0:
                            time.sleep(ahead)
                        block = f.read(CHUNK)
                        self.connection.sendall(block)
                        sent += len(block)
        except OSError:
            pass
        seconds = time.monotonic() - start
        with State.lock:
            State.last = {"bytes": sent, "size": size, "seconds": seconds, "rate": rate}


def main():
    port, ready = int(sys.argv[1]), sys.argv[2]
    ThreadingHTTPServer.allow_reuse_address = True
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    with open(ready, "w") as f:
        f.write(str(os.getpid()) + "\n")
    server.serve_forever()


if __name__ == "__main__":
    main()
