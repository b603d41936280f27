#!/usr/bin/python3
"""The test enterprise server (as entservers.py runs it) and, beside it, strangers that flood the
transfer port of the service under test, for the flood end-to-end tests. Started by
run-with-servers with --root, it prints "READY entserv=<port> flood=<port>" once both listen.

The strangers run natively, outside Wine, as other machines would: their hundreds of sockets cost
the service under test its own work only. The test steers them over a line on the flood port:
  steady <addresses> <per address> <first address>   connections from each of the addresses
      (first address and those after it), each sending 130 bytes every 100 ms and starting again
      when cut off; answers "ok" once every connection has been started
  stop   ends them; answers "connections=<made> restarts=<cut off and made again>"
"""

import argparse
import ipaddress
import os
import selectors
import socket
import sys
import threading
import time

import entservers  # the test enterprise server as the enterprise tests run it

TRANSFER_PORT = 14001
BLOCK = b"x" * 130
TICK = 0.1


class SteadySenders:
    """Connections that send a steady trickle above the slowest rate a receive may keep."""

    def __init__(self, addresses, per_address, first):
        start = ipaddress.IPv4Address(first)
        self.sources = [str(start + i) for i in range(addresses) for _ in range(per_address)]
        self.sockets = [None] * len(self.sources)
        self.made = 0
        self.restarts = 0
        self.stopping = threading.Event()
        for i in range(len(self.sources)):
            self.connect(i)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def connect(self, i):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.bind((self.sources[i], 0))
            s.connect_ex(("127.0.0.1", TRANSFER_PORT))
        except OSError:
            s.close()
            s = None
        self.sockets[i] = s
        self.made += 1

    def run(self):
        while not self.stopping.is_set():
            began = time.monotonic()
            for i, s in enumerate(self.sockets):
                if s is None:
                    self.restarts += 1
                    self.connect(i)
                    continue
                try:
                    s.send(BLOCK)
                except (BlockingIOError, InterruptedError):
                    pass  # still connecting, or the receiver does not read it yet
                except OSError:
                    s.close()
                    self.sockets[i] = None
            self.stopping.wait(max(0.0, TICK - (time.monotonic() - began)))

    def stop(self):
        self.stopping.set()
        self.thread.join()
        for s in self.sockets:
            if s is not None:
                s.close()
        return "connections=%d restarts=%d" % (self.made, self.restarts)


class Steering:
    """Takes the test's commands, one line each, on a port of its own."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.senders = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            conn, _ = self.listener.accept()
            with conn, conn.makefile("rw", newline="\n") as lines:
                for line in lines:
                    lines.write(self.command(line.split()) + "\n")
                    lines.flush()

    def command(self, words):
        if words[:1] == ["steady"] and len(words) == 4:
            self.senders.append(SteadySenders(int(words[1]), int(words[2]), words[3]))
            return "ok"
        if words == ["stop"]:
            said = [s.stop() for s in self.senders]
            self.senders = []
            return " ".join(said) or "none"
        return "unknown command"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default=os.environ.get("ZV_TEST_ENTSERVER_HOST", "127.0.0.61"))
    args = parser.parse_args()
    server = entservers.entserver.Server(1024, os.path.join(args.root, "transcript.jsonl"), entservers.SCRIPT,
                                         args.host)
    steering = Steering()
    print("READY entserv=%d flood=%d" % (server.port, steering.port), flush=True)
    server.serve(stdin_eof=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
