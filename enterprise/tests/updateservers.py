#!/usr/bin/python3
"""The update servers of the self-update tests on 127.0.0.1: an HTTP server and an anonymous
FTP server over one folder, on ports the system picks. Prints "<http port> <ftp port> <pid>"
and serves until it is terminated. The HTTP server signs update.inf with a test key whose public
key it writes to "updatekey.txt" in the folder (updatesigning.py)."""
import functools
import http.server
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import updatesigning  # noqa: E402


def main():
    root = sys.argv[1]
    logging.disable(logging.CRITICAL)
    handler = functools.partial(updatesigning.handler_for(root), directory=root)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    handler = FTPHandler
    handler.authorizer = authorizer
    ftpd = FTPServer(("127.0.0.1", 0), handler)
    print(httpd.server_address[1], ftpd.address[1], os.getpid(), flush=True)
    ftpd.serve_forever()


if __name__ == "__main__":
    main()
