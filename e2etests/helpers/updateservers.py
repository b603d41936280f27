#!/usr/bin/python3
"""The update servers of the self-update end-to-end tests, in the form run-with-servers expects:
started with --root, an HTTP server (Python's http.server) and two anonymous FTP servers
(pyftpdlib) over that folder on 127.0.0.1, the second sending slowly so that a download can be
stopped halfway. Prints "READY updhttp=<port> updftp=<port> updftpslow=<port>" once listening and
serves until its standard input ends. The HTTP server signs update.inf with a test key; its
public key is in "updatekey.txt" of the folder (enterprise/tests/updatesigning.py)."""

import argparse
import functools
import http.server
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "enterprise", "tests"))
import updatesigning  # noqa: E402


def ftp_server(root, slow):
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    handler = type("SlowHandler" if slow else "Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    if slow:
        dtp = type("SlowDTP", (ThrottledDTPHandler,), {})
        dtp.write_limit = 16 * 1024  # bytes a second
        handler.dtp_handler = dtp
    return FTPServer(("127.0.0.1", 0), handler)  # both on the one shared I/O loop


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    os.makedirs(os.path.join(args.root, "updates"), exist_ok=True)
    logging.disable(logging.CRITICAL)
    handler = functools.partial(updatesigning.handler_for(args.root), directory=args.root)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    fast = ftp_server(args.root, False)
    slow = ftp_server(args.root, True)
    threading.Thread(target=fast.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
    print("READY updhttp=%d updftp=%d updftpslow=%d" % (httpd.server_address[1], fast.address[1], slow.address[1]),
          flush=True)
    sys.stdin.read()  # until run-with-servers closes its end
    return 0


if __name__ == "__main__":
    sys.exit(main())
