#!/usr/bin/env python3
"""Download mirror for the downloader tests, on 127.0.0.1 only.

usage: mirror_server.py PORT ROOT

PORT 0 takes a free port; the port listened on is written to ROOT/port.

Serves ROOT/files/<request path> with status 200 and a Content-Length, and
appends every request path to ROOT/requests.log. ROOT/behaviour, read at each
request, holds lines "<rule> <argument>":
  endless <suffix>    paths ending with suffix get endless data, no length
  missing <suffix>    paths ending with suffix get 404
  rate <bytes/s>      bodies are sent at most this fast
Anything not found is 404.
"""
import http.server
import os
import sys
import time

PORT = int(sys.argv[1])
ROOT = os.path.realpath(sys.argv[2])
FILES = os.path.join(ROOT, "files")


def rules():
    try:
        with open(os.path.join(ROOT, "behaviour")) as f:
            return [line.split(None, 1) for line in f.read().splitlines() if line.strip()]
    except OSError:
        return []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path = self.path.partition("?")[0]
        rate = 0
        for rule, argument in rules():
            if rule == "endless" and path.endswith(argument):
                self.send_response(200)
                self.end_headers()
                chunk = b"\xa5" * 65536
                try:
                    while True:
                        self.wfile.write(chunk)
                except OSError:
                    return
            if rule == "missing" and path.endswith(argument):
                self.send_error(404)
                return
            if rule == "rate":
                rate = int(argument)
        target = os.path.realpath(os.path.join(FILES, path.lstrip("/")))
        if not target.startswith(FILES + os.sep) or not os.path.isfile(target):
            self.send_error(404)
            return
        with open(target, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if rate <= 0:
                self.wfile.write(data)
                return
            step = max(1, rate // 20)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(0.05)
        except OSError:
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
# Written once the server listens, whole: the port a test connects to.
with open(os.path.join(ROOT, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(ROOT, "port.tmp"), os.path.join(ROOT, "port"))
server.serve_forever()
