#!/usr/bin/env python3
"""Update server for the update tests, on 127.0.0.1 only.

usage: update_server.py PORT ROOT

PORT 0 takes a free port; the port listened on is written to ROOT/port.

Every request target is appended to ROOT/requests.log. "op=getindex" serves
ROOT/<request path>/index.xml, "op=getupdate&updatename=X" serves
ROOT/<request path>/X.dat with status 200. When X.dat.truncate exists, the
reply announces the whole size but sends only the first half and closes.
When X.dat.drip exists, the reply announces a gigabyte and drips one byte
every 20 ms for as long as the client stays; once the first bytes are out it
creates the file named in X.dat.drip. Anything else is 404.
"""
import http.server
import os
import sys
import time
import urllib.parse

PORT = int(sys.argv[1])
ROOT = os.path.realpath(sys.argv[2])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path, _, query = self.path.partition("?")
        fields = urllib.parse.parse_qs(query)
        op = fields.get("op", [""])[0]
        if op == "getindex":
            name = "index.xml"
        elif op == "getupdate":
            name = fields.get("updatename", [""])[0] + ".dat"
        else:
            name = ""
        target = os.path.realpath(os.path.join(ROOT, path.lstrip("/"), name))
        if not name or not target.startswith(ROOT + os.sep) or not os.path.isfile(target):
            self.send_error(404)
            return
        if os.path.exists(target + ".drip"):
            self.drip(target + ".drip")
            return
        with open(target, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if os.path.exists(target + ".truncate"):
            data = data[: len(data) // 2]
        self.wfile.write(data)

    def drip(self, note):
        self.send_response(200)
        self.send_header("Content-Length", str(1 << 30))
        self.end_headers()
        try:
            self.wfile.write(b"x" * 4096)
            self.wfile.flush()
            with open(note) as f:
                started = f.read().strip()
            open(started, "w").close()
            while True:
                time.sleep(0.02)
                self.wfile.write(b"x")
                self.wfile.flush()
        except OSError:
            pass


server = http.server.HTTPServer(("127.0.0.1", PORT), Handler)
# Written once the server listens, whole: the port a test connects to.
with open(os.path.join(ROOT, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(ROOT, "port.tmp"), os.path.join(ROOT, "port"))
server.serve_forever()
