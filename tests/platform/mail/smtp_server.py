#!/usr/bin/python3
"""A loopback SMTP submission server for the mail tests, on Debian's aiosmtpd.

Usage: smtp_server.py FOLDER [--cert CERT --key KEY] [--user USER --password PASSWORD] [--port PORT]
With a certificate it offers STARTTLS and requires it before AUTH and mail; without one it
offers neither. It writes FOLDER/port once it listens, FOLDER/auth.log with one line per AUTH
attempt, and FOLDER/mail-N.eml for every mail accepted, numbered on from the mails a server
before it left in FOLDER (a test may stop it and start it again on the same port). It stops by
itself after 120 seconds.
"""
import argparse
import asyncio
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    received = [name for name in os.listdir(args.folder) if name.startswith("mail-") and name.endswith(".eml")]

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            path = os.path.join(args.folder, "mail-%d.eml" % len(received))
            with open(path, "wb") as out:
                out.write(envelope.original_content)
            received.append(path)
            return "250 OK"

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user and \
            auth_data.password.decode() == args.password
        with open(os.path.join(args.folder, "auth.log"), "a") as log:
            log.write("%s %s tls=%s\n" % (mechanism, "ok" if ok else "refused", session.ssl is not None))
        return AuthResult(success=ok)

    port = args.port
    if port == 0:
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()

    options = dict(authenticator=authenticate, auth_required=True)
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    else:
        options.update(auth_require_tls=False)
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, server_hostname="localhost", **options)
    controller.start()
    with open(os.path.join(args.folder, "port.tmp"), "w") as out:
        out.write(str(port))
    os.rename(os.path.join(args.folder, "port.tmp"), os.path.join(args.folder, "port"))
    stop = threading.Event()
    try:
        stop.wait(120)
    finally:
        controller.stop()


if __name__ == "__main__":
    sys.exit(main())
