#!/usr/bin/python3
"""A stand-in for the cloud document database's commit interface.

Usage: firestore_stand_in.py ROOT PROJECT KEY CERT PKEY [CERT PKEY ...]

Listens on 127.0.0.1 on one port per certificate (HTTPS) and prints the
ports in that order, one per line. It takes only
POST /v1/projects/PROJECT/databases/(default)/documents:commit?key=KEY with
a JSON body {"writes": [...]} whose every write has the shape the agent
must send (document names under kurulumlar_tavrin, typed values, a mask
listing exactly the fields, known transforms); anything else answers 400
and is recorded in ROOT/rejected.log with the reason.

ROOT/modes holds one answer mode per line; each request takes the first
line and removes it, except the last, which stays:
  ok     200 with one write result per write; the writes go to ROOT/writes.log
  403    403 with a long body of multi-byte text
  echo   403 whose body repeats the request address with its key, the first
         copy starting 10 characters before the 160th
  drop   the connection is closed without an answer
  stall  headers and half a body, then nothing for 30 s
  html   200 with an HTML page (a portal in the service's place)
  short  200 with one write result too few
Every request is appended to ROOT/requests.log as one JSON line.
"""
import http.server
import json
import os
import re
import ssl
import sys
import threading
import time

ROOT, PROJECT, KEY = sys.argv[1], sys.argv[2], sys.argv[3]
LOCK = threading.Lock()
PATH = "/v1/projects/%s/databases/(default)/documents:commit" % PROJECT
PREFIX = "projects/%s/databases/(default)/documents/" % PROJECT
INSTALLATION = re.compile(r"kurulumlar_tavrin/[0-9a-f]{64}$")
EVENT = re.compile(r"kurulumlar_tavrin/[0-9a-f]{64}/olaylar/[0-9]{12}$")
TIME = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$")
DIGITS = re.compile(r"(0|[1-9][0-9]*)$")


def append(name, record):
    with open(os.path.join(ROOT, name), "a", encoding="utf-8") as f:
        f.write(json.dumps(record, ensure_ascii=False) + "\n")


def next_mode():
    path = os.path.join(ROOT, "modes")
    with LOCK:
        try:
            with open(path, encoding="utf-8") as f:
                modes = [m.strip() for m in f.read().splitlines() if m.strip()]
        except FileNotFoundError:
            modes = []
        if not modes:
            return "ok"
        if len(modes) > 1:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(modes[1:]) + "\n")
        return modes[0]


def value_problem(value):
    if not isinstance(value, dict) or len(value) != 1:
        return "a value is not an object of one member"
    (kind, inner), = value.items()
    if kind == "stringValue" and isinstance(inner, str):
        return None
    if kind == "timestampValue" and isinstance(inner, str) and TIME.match(inner):
        return None
    if kind == "integerValue" and isinstance(inner, str) and DIGITS.match(inner):
        return None
    return "bad value " + json.dumps(value)


def write_problem(write):
    if not isinstance(write, dict) or list(write) != ["update", "updateMask", "updateTransforms"]:
        return "write members are not update, updateMask, updateTransforms"
    update = write["update"]
    if not isinstance(update, dict) or list(update) != ["name", "fields"]:
        return "update members are not name, fields"
    name = update["name"]
    if not isinstance(name, str) or not name.startswith(PREFIX):
        return "document name outside the project's (default) database: %r" % name
    path = name[len(PREFIX):]
    if not INSTALLATION.match(path) and not EVENT.match(path):
        return "unexpected document path %r" % path
    fields = update["fields"]
    if not isinstance(fields, dict) or not fields:
        return "no fields"
    for value in fields.values():
        problem = value_problem(value)
        if problem:
            return problem
    if write["updateMask"] != {"fieldPaths": list(fields)}:
        return "the mask does not list exactly the fields"
    transforms = write["updateTransforms"]
    if not isinstance(transforms, list):
        return "transforms are not a list"
    for t in transforms:
        if not isinstance(t, dict) or list(t)[:1] != ["fieldPath"] or len(t) != 2:
            return "bad transform " + json.dumps(t)
        if "setToServerValue" in t and t["setToServerValue"] == "REQUEST_TIME":
            continue
        if "increment" in t and value_problem(t["increment"]) is None and "integerValue" in t["increment"]:
            continue
        return "bad transform " + json.dumps(t)
    return None


def request_problem(handler, query, body):
    if handler.path.split("?", 1)[0] != PATH:
        return "wrong path " + handler.path.split("?", 1)[0]
    if query != "key=" + KEY:
        return "wrong key"
    if handler.headers.get("Content-Type") != "application/json":
        return "content type " + str(handler.headers.get("Content-Type"))
    try:
        data = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return "body is not JSON"
    if not isinstance(data, dict) or list(data) != ["writes"] or not isinstance(data["writes"], list):
        return "body is not {\"writes\": [...]}"
    for write in data["writes"]:
        problem = write_problem(write)
        if problem:
            return problem
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        query = self.path.split("?", 1)[1] if "?" in self.path else ""
        with LOCK:
            append("requests.log", {"method": self.command, "path": self.path.split("?", 1)[0],
                                    "query": query, "headers": dict(self.headers.items()),
                                    "body": body.decode("utf-8", "replace")})
        problem = "method " + self.command if self.command != "POST" else request_problem(self, query, body)
        if problem:
            with LOCK:
                append("rejected.log", {"reason": problem})
            message = "API key not valid. Please pass a valid API key." if problem == "wrong key" else problem
            self.send(400, json.dumps({"error": {"code": 400, "message": message,
                                                 "status": "INVALID_ARGUMENT"}}).encode())
            return
        writes = json.loads(body)["writes"]
        mode = next_mode()
        if mode == "ok":
            with LOCK:
                for write in writes:
                    append("writes.log", write)
            stamp = time.strftime("%Y-%m-%dT%H:%M:%S.000000Z", time.gmtime())
            results = [{"updateTime": stamp, "transformResults": [{"timestampValue": stamp}]} for _ in writes]
            self.send(200, json.dumps({"writeResults": results, "commitTime": stamp}).encode())
        elif mode == "403":
            text = "Erişim reddedildi: güvenlik kuralları bu yazmaya izin vermiyor (ğüşıöçĞÜŞİÖÇ). " * 8
            self.send(403, text.encode("utf-8"), "text/plain; charset=utf-8")
        elif mode == "echo":
            address = "https://firestore.example" + self.path
            lead = "x" * (150 - len("https://firestore.example") - len(PATH) - len("?key="))
            self.send(403, (lead + address + "\nİstek: " + address + "\n").encode("utf-8"), "text/plain")
        elif mode == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
        elif mode == "stall":
            payload = json.dumps({"writeResults": [{}] * len(writes)}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload[: len(payload) // 2])
            self.wfile.flush()
            time.sleep(30)
        elif mode == "html":
            self.send(200, "<html><body><h1>Giriş yapın</h1></body></html>".encode(), "text/html")
        elif mode == "short":
            self.send(200, json.dumps({"writeResults": [{}] * (len(writes) - 1)}).encode())
        else:
            self.send(500, b"unknown mode")

    def do_GET(self):
        self.guarded()

    def do_POST(self):
        self.guarded()

    def guarded(self):
        try:
            self.answer()
        except (ConnectionError, ssl.SSLError, TimeoutError, OSError):
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


servers = []
pairs = sys.argv[4:]
for i in range(0, len(pairs), 2):
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pairs[i], pairs[i + 1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    servers.append(server)
for server in servers:
    print(server.server_address[1], flush=True)
threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
for t in threads:
    t.start()
for t in threads:
    t.join()
