"""SMTP peer for the feedback mail test: implicit TLS on 127.0.0.1, AUTH for one user.

Usage: smtp_peer.py CERT KEY PORT_FILE OUT_DIR USER PASSWORD
Writes its port to PORT_FILE once it listens; every accepted mail becomes OUT_DIR/mail-N.json
(envelope, headers and decoded parts). Ends after 60 seconds or when standard input closes.
"""
import asyncio
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

cert, key, port_file, out_dir, user, password = sys.argv[1:7]


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        parts = []
        for index, part in enumerate(message.iter_parts()):
            path = os.path.join(out_dir, "mail-%d-part-%d" % (self.count, index))
            with open(path, "wb") as f:
                f.write(part.get_payload(decode=True) or b"")
            parts.append({"type": part.get_content_type(), "filename": part.get_filename() or "",
                          "file": path})
        record = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                  "headers": {k: str(v) for k, v in message.items()},
                  "raw": envelope.original_content.decode("utf-8", "replace"),
                  "parts": parts}
        with open(os.path.join(out_dir, "mail-%d.json" % self.count), "w") as f:
            json.dump(record, f)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
          and auth_data.password.decode() == password)
    return AuthResult(success=ok, handled=False)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
port = free_port()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, ssl_context=context,
                        authenticator=authenticator, auth_required=True,
                        auth_require_tls=False, ready_timeout=10)
controller.start()
with open(port_file + ".tmp", "w") as f:
    f.write(str(port))
os.rename(port_file + ".tmp", port_file)


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
time.sleep(60)
controller.stop()
