"""Signing of update.inf for the test update servers.

A test key (ECDSA P-256) is made when a server starts. Its public key, as the service's
"UpdatePublicKey" setting takes it (base64 of the uncompressed point), is written to
"updatekey.txt" in the served folder. A GET of "<file>.sig" answers, in this order: the file
"<file>.sig" when the test put one there; nothing (404) when "<file>.nosig" exists; else the
signature of "<file>" made now with the test key: base64 of r and s, 32 bytes each.
"""

import base64
import http.server
import os

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, utils

KEY_FILE = "updatekey.txt"


def make_key(root):
    key = ec.generate_private_key(ec.SECP256R1())
    point = key.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
    with open(os.path.join(root, KEY_FILE), "w") as f:
        f.write(base64.b64encode(point).decode() + "\n")
    return key


def sign(key, data: bytes) -> str:
    r, s = utils.decode_dss_signature(key.sign(data, ec.ECDSA(hashes.SHA256())))
    return base64.b64encode(r.to_bytes(32, "big") + s.to_bytes(32, "big")).decode()


class SigningHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder; a "<file>.sig" that is not there is made from "<file>"."""

    key = None  # set on a subclass per server

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.translate_path(self.path)
        if path.endswith(".sig") and not os.path.exists(path):
            signed = path[:-len(".sig")]
            if os.path.exists(signed + ".nosig") or not os.path.isfile(signed):
                self.send_error(404)
                return
            with open(signed, "rb") as f:
                body = sign(self.key, f.read()).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()


def handler_for(root):
    """A handler class serving root, signing with a key of its own (written beside it)."""
    return type("Handler", (SigningHandler,), {"key": make_key(root)})
