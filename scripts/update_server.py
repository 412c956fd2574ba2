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
"""
import http.server
import os
import re
import sys
import urllib.parse

PORT = int(sys.argv[1])
ROOT = os.path.realpath(sys.argv[2])
ADDRESS = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"

# A file or folder name: letters, digits, "_", "-" and inner dots.
NAME = re.compile(r"^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "update_server"

    def log_message(self, format, *args):
        sys.stderr.write("%s %s\n" % (self.address_string(), format % args))

    def target(self):
        path, _, query = self.path.partition("?")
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
        if not all(NAME.match(p) for p in parts):
            return None
        target = os.path.realpath(os.path.join(ROOT, *parts))
        if not target.startswith(ROOT + os.sep) or not os.path.isfile(target):
            return None
        return target

    def do_GET(self):
        target = self.target()
        if target is None:
            self.send_error(404)
            return
        with open(target, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml" if target.endswith(".xml") else "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer((ADDRESS, PORT), Handler)
with open(os.path.join(ROOT, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(ROOT, "port.tmp"), os.path.join(ROOT, "port"))
print("serving %s on %s:%d" % (ROOT, ADDRESS, server.server_address[1]), flush=True)
server.serve_forever()
