#!/usr/bin/python3
"""A stand-in for the update and database hosts in the tests.

Usage: https_stand_in.py ROOT CERT KEY [CERT KEY ...]

Listens on 127.0.0.1 on one port per certificate (HTTPS) and one more port
with plain HTTP, prints the ports in that order, one per line, and serves
until it is killed. A request for PATH answers the file ROOT/PATH (query
dropped) with status 200, or 404 with an empty body when there is none.
Beside the file, PATH.status holds another status, PATH.location a
Location header and PATH.stall a number of seconds to wait after sending
the headers and the first half of the body. Every request is appended to
ROOT/requests.log as one JSON line: method, path, headers and body.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time

ROOT = sys.argv[1]
LOG_LOCK = threading.Lock()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; without this the body
    # waits for the client's delayed acknowledgement of the headers.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body_in = self.rfile.read(length) if length else b""
        path = self.path.split("?", 1)[0]
        with LOG_LOCK, open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(json.dumps({"method": method, "path": path, "headers": dict(self.headers.items()),
                                  "body": body_in.decode("utf-8", "replace")}) + "\n")
        local = os.path.join(ROOT, path.lstrip("/"))
        body = read(local) if not os.path.isdir(local) else None
        status = read(local + ".status")
        status = int(status) if status else (200 if body is not None else 404)
        body = body or b""
        self.send_response(status)
        location = read(local + ".location")
        if location:
            self.send_header("Location", location.decode().strip())
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        stall = read(local + ".stall")
        if stall:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(float(stall))
            body = body[len(body) // 2:]
        self.wfile.write(body)

    def do_GET(self):
        self.guarded("GET")

    def do_POST(self):
        self.guarded("POST")

    def guarded(self, method):
        # A client that gives up (a body over its limit, a time-out) closes
        # the connection under the server's feet: nothing to report.
        try:
            self.answer(method)
        except (ConnectionError, ssl.SSLError, TimeoutError):
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def serve(server):
    server.serve_forever()


servers = []
pairs = sys.argv[2:]
for i in range(0, len(pairs), 2):
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pairs[i], pairs[i + 1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    servers.append(server)
servers.append(Server(("127.0.0.1", 0), Handler))
for server in servers:
    print(server.server_address[1], flush=True)
threads = [threading.Thread(target=serve, args=(s,), daemon=True) for s in servers]
for t in threads:
    t.start()
for t in threads:
    t.join()
