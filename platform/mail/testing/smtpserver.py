#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for the mail tests (aiosmtpd).

Prints "PORT <n>" once it listens, then serves until killed. Every command the client makes that
matters to the tests goes to <outdir>/log.txt ("AUTH ok|denied <user>" followed by
"PASSWORD '<the password received>'", "MAIL <from>", "RCPT <to>", "DATA <n>"), and every message received is written whole to <outdir>/msg-<n>.eml.
"""
import argparse
import asyncio
import os
import socket
import ssl
import sys
import time
import warnings

warnings.filterwarnings("ignore")

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

ap = argparse.ArgumentParser()
ap.add_argument("--mode", choices=["plain", "tls", "starttls"], default="plain")
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--user", default="")
ap.add_argument("--password", default="")
ap.add_argument("--outdir", required=True)
args = ap.parse_args()

log_path = os.path.join(args.outdir, "log.txt")


def log(line):
    with open(log_path, "a") as f:
        f.write(line + "\n")


class Handler:
    count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        log("MAIL " + address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        log("RCPT " + address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        with open(os.path.join(args.outdir, "msg-%d.eml" % Handler.count), "wb") as f:
            f.write(envelope.original_content or envelope.content)
        log("DATA %d" % Handler.count)
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    if not isinstance(auth_data, LoginPassword):
        log("AUTH denied ?")
        return AuthResult(success=False, handled=False)
    user = auth_data.login.decode("latin-1")
    password = auth_data.password.decode("latin-1")
    ok = user == args.user and password == args.password
    log("AUTH %s %s" % ("ok" if ok else "denied", user))
    log("PASSWORD %r" % password)
    return AuthResult(success=ok, handled=False)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


context = None
if args.mode != "plain":
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

kwargs = dict(hostname="127.0.0.1", port=free_port(), authenticator=authenticator if args.user else None,
              auth_require_tls=args.mode == "starttls")  # implicit TLS is not seen as TLS by aiosmtpd
kwargs = {k: v for k, v in kwargs.items() if v is not None}
if args.mode == "tls":
    kwargs["ssl_context"] = context
elif args.mode == "starttls":
    kwargs["tls_context"] = context
    kwargs["require_starttls"] = True

controller = Controller(Handler(), **kwargs)
controller.start()
print("PORT %d" % controller.port, flush=True)
try:
    while True:
        time.sleep(3600)
finally:
    controller.stop()
