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

A few clients cannot stall the others. One thread serves every connection
from one event loop, so no client holds anything but its connection: a
connection has HEAD_SECONDS to send its whole request head; an answer is sent
as the client takes it, a chunk at a time, and ends when the client takes
nothing for SEND_SECONDS or, past RATE_GRACE seconds, has taken less than
MIN_RATE bytes a second on average. When descriptors run short, connections
that have sent no whole request go first (the longest waiting first), never
one whose request has come; past MAX_SENDING answers at once a new request
is answered 503.
"""
import collections
import errno
import os
import re
import resource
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

MAX_HEAD = 8192       # bytes of a request head
HEAD_SECONDS = 10     # time a connection has to send its whole head
SEND_SECONDS = 30     # longest time a client may take nothing of its answer
RATE_GRACE = 30       # seconds before the lowest rate holds
MIN_RATE = 1024       # bytes a second an answer must average after that
CHUNK = 64 * 1024     # bytes read from a file and sent at a time
# Descriptors: each waiting connection holds one, each answer two (its
# connection and its file); a few are kept for the listener and the log.
FILES = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
if FILES == resource.RLIM_INFINITY or FILES > 4096:
    FILES = 4096
MAX_SENDING = max(4, (FILES - 16) // 4)          # answers at once
MAX_WAITING = max(8, FILES - 16 - 2 * MAX_SENDING)  # connections whose head is still coming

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


class Connection:
    """A client: its request head while it comes, then its answer while it goes."""

    __slots__ = ("sock", "address", "data", "since", "out", "file", "left", "sent", "progress")

    def __init__(self, sock, address):
        self.sock, self.address, self.data, self.since = sock, address[0], b"", time.monotonic()
        self.out, self.file, self.left, self.sent, self.progress = b"", None, 0, 0, self.since

    def close(self):
        if self.file is not None:
            self.file.close()
            self.file = None
        self.sock.close()


def request_end(data):
    ends = [i for i in (data.find(b"\r\n\r\n"), data.find(b"\n\n")) if i >= 0]
    return min(ends) if ends else -1


def prepare(conn, sending):
    """The answer to conn's whole request head: its bytes, and its file to follow."""
    line = conn.data.split(b"\n", 1)[0].rstrip(b"\r").decode("latin-1")
    words = line.split(" ")
    if len(words) != 3 or not words[2].startswith("HTTP/"):
        conn.out = reply_head(400, "Bad Request", 0)
        log(conn.address, '"%s" 400 -' % line)
        return
    method, path = words[0], words[1]
    found = target(path) if method in ("GET", "HEAD") else None
    if found is None:
        body = b"Not Found\n"
        conn.out = reply_head(404, "Not Found", len(body)) + (body if method != "HEAD" else b"")
        log(conn.address, '"%s" 404 %d' % (line, len(body)))
        return
    if sending >= MAX_SENDING:
        conn.out = reply_head(503, "Service Unavailable", 0)
        log(conn.address, '"%s" 503 -' % line)
        return
    try:
        f = open(found, "rb")
    except OSError:
        conn.out = reply_head(503, "Service Unavailable", 0)
        log(conn.address, '"%s" 503 -' % line)
        return
    size = os.fstat(f.fileno()).st_size
    content_type = "text/xml" if found.endswith(".xml") else "application/octet-stream"
    conn.out = reply_head(200, "OK", size, content_type)
    log(conn.address, '"%s" 200 %d' % (line, size))
    if method == "GET" and size > 0:
        conn.file, conn.left = f, size
    else:
        f.close()


def serve(listener):
    selector = selectors.DefaultSelector()
    listener.setblocking(False)
    selector.register(listener, selectors.EVENT_READ)
    waiting = collections.OrderedDict()  # socket -> Connection, head still coming, the longest waiting first
    sending = {}  # socket -> Connection, answer going out
    listening = [True]

    def close(conn):
        selector.unregister(conn.sock)
        waiting.pop(conn.sock, None)
        sending.pop(conn.sock, None)
        conn.close()
        if not listening[0]:
            selector.register(listener, selectors.EVENT_READ)
            listening[0] = True

    def drop_waiting():
        """Drops the longest waiting connection that has no whole request yet;
        one whose request has come meanwhile is answered instead."""
        while waiting:
            conn = next(iter(waiting.values()))
            if receive(conn) and conn.sock in waiting:
                close(conn)
                return True
        return False

    def accept():
        while True:
            try:
                sock, address = listener.accept()
            except BlockingIOError:
                return
            except OSError as e:
                if e.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                    if drop_waiting():
                        continue
                    # Nothing to drop: the next connection waits in the backlog.
                    selector.unregister(listener)
                    listening[0] = False
                return
            if len(waiting) >= MAX_WAITING:
                drop_waiting()
            sock.setblocking(False)
            conn = Connection(sock, address)
            waiting[sock] = conn
            selector.register(sock, selectors.EVENT_READ, conn)
            # A request already sent is taken at once.
            receive(conn)

    def receive(conn):
        """Reads what conn has sent; False once conn is closed or answered."""
        try:
            data = conn.sock.recv(4096)
        except BlockingIOError:
            return True
        except OSError:
            data = b""
        if not data:
            close(conn)
            return False
        conn.data += data
        end = request_end(conn.data)
        if end < 0:
            if len(conn.data) > MAX_HEAD:
                close(conn)
                return False
            return True
        del waiting[conn.sock]
        prepare(conn, len(sending))
        sending[conn.sock] = conn
        conn.since = conn.progress = time.monotonic()
        selector.modify(conn.sock, selectors.EVENT_WRITE, conn)
        send(conn)
        return False

    def send(conn):
        while True:
            if not conn.out and conn.file is not None and conn.left > 0:
                conn.out = conn.file.read(min(CHUNK, conn.left))
                conn.left -= len(conn.out)
                if not conn.out:
                    conn.left = 0
            if not conn.out:
                close(conn)
                return
            try:
                n = conn.sock.send(conn.out)
            except BlockingIOError:
                return
            except OSError:
                close(conn)
                return
            conn.out = conn.out[n:]
            conn.sent += n
            conn.progress = time.monotonic()

    while True:
        for key, events in selector.select(timeout=1.0):
            if key.fileobj is listener:
                accept()
                continue
            conn = key.data
            if conn.sock in waiting:
                receive(conn)
            elif conn.sock in sending:
                send(conn)
        now = time.monotonic()
        while waiting:
            conn = next(iter(waiting.values()))
            if now - conn.since < HEAD_SECONDS:
                break
            close(conn)
        for conn in list(sending.values()):
            took = now - conn.since
            if now - conn.progress > SEND_SECONDS or (took > RATE_GRACE and conn.sent < MIN_RATE * took):
                close(conn)


listener = socket.create_server((ADDRESS, PORT), backlog=1024)
with open(os.path.join(ROOT, "port.tmp"), "w") as f:
    f.write(str(listener.getsockname()[1]))
os.replace(os.path.join(ROOT, "port.tmp"), os.path.join(ROOT, "port"))
print("serving %s on %s:%d" % (ROOT, ADDRESS, listener.getsockname()[1]), flush=True)
try:
    serve(listener)
except KeyboardInterrupt:
    pass
