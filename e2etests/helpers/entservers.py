#!/usr/bin/python3
"""The test enterprise server for the enterprise end-to-end tests, in the form run-with-servers
expects: started with --root, prints "READY entserv=<port>" once listening and runs until its
standard input ends. It listens on port 1024 (the port the task service always uses) of a
loopback address of its own, so that it never meets another test's server."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "kelvash", "testserver"))
import entserver  # noqa: E402

SCRIPT = {
    # The users the tests log on as; any other name or password is refused.
    "users": {"alice": "secret", "admin": "adminpw", "viewer": "viewpw"},
    # Users whose authorisation is refused with that error code, and users never answered.
    "user_errors": {"bob": 103, "dora": 113},
    "silent_users": ["carol"],
    # A user who may log on but not deploy: the server's reason comes with the refusal.
    "deploy_refusals": {"viewer": {"code": 120, "text": "Viewer may not deploy tasks to these machines"}},
    # The configuration managers that deploy in the tests ("Sender" between machines, "Console"
    # on one) wait a moment for a deployment's authorisation, as over a slow network, so that the
    # status rows' authorising state stays long enough to be seen; and the sender for a target's
    # word that it took the package, so that the deployed state before it does too (on a busy
    # machine the word can follow the package within a few hundred milliseconds).
    "faults": [{"match": {"conn": alias, "data_contains": "IDMESSAGE=6"}, "action": "delay", "ms": 800}
               for alias in ("Sender", "Console")] + [
        {"match": {"conn": "Sender", "data_contains": "TEXT=Transfer complete."}, "action": "delay", "ms": 800},
        # The server's answer to the authorisation of "Forgery"'s first log-on (each resend of it
        # too) comes eight seconds late, so that a refusal forged by another client arrives first.
        {"match": {"conn": "Forgery", "logon": 1, "client": "entserv", "data_contains": "IDMESSAGE=5"},
         "action": "delay", "ms": 8000, "count": 5},
        # Everything the server itself sends "Besieged" comes 100 ms late, as over a modest round
        # trip, while another client floods it with forged replies.
        {"match": {"conn": "Besieged", "client": "entserv"}, "action": "delay", "ms": 100},
        # The answer to the log-in of "Misnamed" comes as from a server that names itself "corpsrv".
        {"match": {"conn": "Misnamed", "type": 7}, "action": "as", "name": "corpsrv"}],
    # A client asking for this name is refused at log-in.
    "refuse_aliases": ["Refused"],
    # The tests' second client shuts the server's connections down with this message.
    "controls": {"TESTSHUTDOWN": {"do": "shutdown", "reconnect": False},
                 "TESTSHUTDOWNRECONNECT": {"do": "shutdown", "reconnect": True}},
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default=os.environ.get("ZV_TEST_ENTSERVER_HOST", "127.0.0.61"))
    args = parser.parse_args()
    # Where the server of several machines' tests listens (every address of its machine), else its host.
    listen = os.environ.get("ZV_TEST_ENTSERVER_LISTEN", args.host)
    server = entserver.Server(1024, os.path.join(args.root, "transcript.jsonl"), SCRIPT, listen)
    print("READY entserv=%d" % server.port, flush=True)
    server.serve(stdin_eof=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
