#!/usr/bin/env python3
"""Receives the uninstaller's feedback notes on 127.0.0.1 only.

usage: note_server.py PORT ROOT

PORT 0 takes a free port and writes it to ROOT/port. Every request target is
appended to ROOT/requests.log; a POST's form fields are appended to
ROOT/notes.txt as "name: value" lines (the comment text indented below
"text:"), a blank line after each note. Every request gets an empty 200.
"""
import http.server
import os
import sys
import urllib.parse

PORT = int(sys.argv[1])
ROOT = os.path.realpath(sys.argv[2])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        self.reply()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length > 0 else ""
        fields = urllib.parse.parse_qsl(body, keep_blank_values=True)
        lines = []
        for name, value in fields:
            if name == "text":
                lines.append("text:")
                lines.extend("    " + line for line in value.split("\n"))
            else:
                lines.append(f"{name}: {value}")
        with open(os.path.join(ROOT, "notes.txt"), "a") as notes:
            notes.write("\n".join(lines) + "\n\n")
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        self.reply()


server = http.server.HTTPServer(("127.0.0.1", PORT), Handler)
with open(os.path.join(ROOT, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(ROOT, "port.tmp"), os.path.join(ROOT, "port"))
server.serve_forever()
