#!/usr/bin/env python3
"""A small update server for a product's updates and packages.

usage: update_server.py PORT ROOT [ADDRESS]

Serves the folder ROOT over HTTP on ADDRESS (127.0.0.1 unless given; 0.0.0.0
for every interface) and PORT (0 takes a free port). The port listened on is
written to ROOT/port once the server listens.

A request's path names a folder below ROOT (the "path" of the installation's
updateaddress, or "downloadupdate" without one); its query says what it wants:

  ?op=getindex                    that folder's index.xml
  ?op=getupdate&updatename=NAME   that folder's NAME.dat (a signed download)

A "name" in the query (the product's id, asked when "setup.state" has no
updateaddress) adds its own folder: /downloadupdate/?name=TOOL&op=getindex
serves ROOT/downloadupdate/TOOL/index.xml. Anything else, and any name that
would leave ROOT, is answered 404. See docs/update-server.md.

A few clients cannot stall the others: one thread waits for every request
head (HEAD_SECONDS at most each; past MAX_WAITING the longest waiting is
dropped), a fixed set of WORKERS threads answers whole requests, files are
sent in chunks, and a send that stalls for SEND_SECONDS ends its connection.
"""
import collections
import errno
import os
import queue
import re
import selectors
import socket
import sys
import threading
import time
import urllib.parse

PORT = int(sys.argv[1])
ROOT = os.path.realpath(sys.argv[2])
ADDRESS = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"

# A file or folder name, whole: letters, digits, "_", "-" and inner dots.
NAME = re.compile(r"[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*")

WORKERS = 16          # threads that answer requests
QUEUED = 64           # whole requests waiting for a worker; more are answered 503
MAX_WAITING = 128     # connections whose request head is still coming
MAX_HEAD = 8192       # bytes of a request head
HEAD_SECONDS = 10     # time a connection has to send its whole head
SEND_SECONDS = 30     # longest stall of one send to a client
CHUNK = 64 * 1024     # bytes read from a file and sent at a time

log_lock = threading.Lock()


def log(address, text):
    with log_lock:
        sys.stderr.write("%s %s\n" % (address, text))
        sys.stderr.flush()


def target(path_and_query):
    """The file a request names, or None."""
    path, _, query = path_and_query.partition("?")
    fields = urllib.parse.parse_qs(query)
    parts = [p for p in urllib.parse.unquote(path).split("/") if p]
    if "name" in fields:
        parts.append(fields["name"][0])
    op = fields.get("op", [""])[0]
    if op == "getindex":
        parts.append("index.xml")
    elif op == "getupdate":
        parts.append(fields.get("updatename", [""])[0] + ".dat")
    else:
        return None
    if not all(NAME.fullmatch(p) for p in parts):
        return None
    found = os.path.realpath(os.path.join(ROOT, *parts))
    if not found.startswith(ROOT + os.sep) or not os.path.isfile(found):
        return None
    return found


def reply_head(status, reason, length, content_type="text/plain"):
    return ("HTTP/1.0 %d %s\r\nServer: update_server\r\nContent-Type: %s\r\nContent-Length: %d\r\n"
            "Connection: close\r\n\r\n" % (status, reason, content_type, length)).encode("ascii")


def answer(sock, address, head):
    line = head.split(b"\n", 1)[0].rstrip(b"\r").decode("latin-1")
    words = line.split(" ")
    if len(words) != 3 or not words[2].startswith("HTTP/"):
        sock.sendall(reply_head(400, "Bad Request", 0))
        log(address, '"%s" 400 -' % line)
        return
    method, path = words[0], words[1]
    found = target(path) if method in ("GET", "HEAD") else None
    if found is None:
        body = b"Not Found\n"
        sock.sendall(reply_head(404, "Not Found", len(body)) + (body if method != "HEAD" else b""))
        log(address, '"%s" 404 %d' % (line, len(body)))
        return
    with open(found, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        content_type = "text/xml" if found.endswith(".xml") else "application/octet-stream"
        sock.sendall(reply_head(200, "OK", size, content_type))
        log(address, '"%s" 200 %d' % (line, size))
        left = size if method == "GET" else 0
        while left > 0:
            chunk = f.read(min(CHUNK, left))
            if not chunk:
                break
            sock.sendall(chunk)
            left -= len(chunk)


def work(jobs):
    while True:
        sock, address, head = jobs.get()
        try:
            sock.setblocking(True)
            sock.settimeout(SEND_SECONDS)
            answer(sock, address, head)
        except OSError:
            pass
        except Exception as e:  # a fault in one request never costs a worker
            log(address, "failed: %r" % e)
        finally:
            sock.close()


class Waiting:
    """A connection whose request head is still coming."""

    __slots__ = ("sock", "address", "data", "since")

    def __init__(self, sock, address):
        self.sock, self.address, self.data, self.since = sock, address[0], b"", time.monotonic()


def serve(listener):
    jobs = queue.Queue(QUEUED)
    for _ in range(WORKERS):
        threading.Thread(target=work, args=(jobs,), daemon=True).start()
    selector = selectors.DefaultSelector()
    listener.setblocking(False)
    selector.register(listener, selectors.EVENT_READ)
    waiting = collections.OrderedDict()  # socket -> Waiting, the longest waiting first

    def drop(sock):
        selector.unregister(sock)
        del waiting[sock]
        sock.close()

    def accept():
        while True:
            try:
                sock, address = listener.accept()
            except BlockingIOError:
                return
            except OSError as e:
                if e.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM) and waiting:
                    drop(next(iter(waiting)))
                    continue
                return
            if len(waiting) >= MAX_WAITING:
                drop(next(iter(waiting)))
            sock.setblocking(False)
            waiting[sock] = Waiting(sock, address)
            selector.register(sock, selectors.EVENT_READ)

    def receive(sock):
        entry = waiting[sock]
        try:
            data = sock.recv(4096)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            drop(sock)
            return
        entry.data += data
        end = min((i for i in (entry.data.find(b"\r\n\r\n"), entry.data.find(b"\n\n")) if i >= 0), default=-1)
        if end < 0:
            if len(entry.data) > MAX_HEAD:
                drop(sock)
            return
        selector.unregister(sock)
        del waiting[sock]
        try:
            jobs.put_nowait((sock, entry.address, entry.data))
        except queue.Full:
            try:
                sock.send(reply_head(503, "Service Unavailable", 0))
            except OSError:
                pass
            sock.close()

    while True:
        for key, _ in selector.select(timeout=1.0):
            if key.fileobj is listener:
                accept()
            elif key.fileobj in waiting:
                receive(key.fileobj)
        now = time.monotonic()
        while waiting:
            sock, entry = next(iter(waiting.items()))
            if now - entry.since < HEAD_SECONDS:
                break
            drop(sock)


listener = socket.create_server((ADDRESS, PORT), backlog=128)
with open(os.path.join(ROOT, "port.tmp"), "w") as f:
    f.write(str(listener.getsockname()[1]))
os.replace(os.path.join(ROOT, "port.tmp"), os.path.join(ROOT, "port"))
print("serving %s on %s:%d" % (ROOT, ADDRESS, listener.getsockname()[1]), flush=True)
try:
    serve(listener)
except KeyboardInterrupt:
    pass
