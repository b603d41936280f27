#!/usr/bin/python3
"""The test enterprise server (as entservers.py runs it) and, beside it, strangers that flood the
transfer port of the service under test, for the flood end-to-end tests. Started by
run-with-servers with --root, it prints "READY entserv=<port> flood=<port>" once both listen.

The strangers run natively, outside Wine, as other machines would: their hundreds of sockets cost
the service under test its own work only. The test steers them over a line on the flood port:
  steady <addresses> <per address> <first address>   connections from each of the addresses
      (first address and those after it), each sending 130 bytes every 100 ms and starting again
      when cut off; answers "ok" once every connection has been started
  half <addresses> <per address> <first address> <hex bytes>   the same connections, each
      sending those bytes (half a package's header) once and then nothing, reopened when closed
  churn <addresses> <per address> <first address> <seconds>   steady senders from fresh addresses:
      every <seconds> the whole set moves on to the next <addresses> addresses, the old
      connections closed
  idle <count> <address>   connections from one address that send nothing
  packages <addresses> <first address> <seconds> <hex bytes>   each address sends the whole
      package (its bytes in hex) on a connection of its own every <seconds>
  resets <per second> <address>   connections from one address, each closed with a reset as soon
      as it is made, at that rate
  notices <alias> <per second> <seconds> <hex text>   a client of the enterprise server that logs
      on under the alias and sends the text (its lines in hex) to the service as a message of its
      own, at that rate for that long, then logs off; answers "ok" once it is logged on
  backlog   answers "backlog=<n>": the connections the kernel holds for the transfer port
      that the receiver has not accepted yet (its listen queue)
  stop   ends them; answers "connections=<made> restarts=<cut off and made again>" for each
      (a notices client ends its run first and answers "sent=<messages>")
"""

import argparse
import ipaddress
import os
import selectors
import socket
import struct
import subprocess
import sys
import threading
import time

import entservers  # the test enterprise server as the enterprise tests run it

TRANSFER_PORT = 14001
BLOCK = b"x" * 130
TICK = 0.1


class SteadySenders:
    """Connections that send a steady trickle above the slowest rate a receive may keep; or, with
    once, a few bytes once and then nothing; with churn_seconds, from addresses that move on."""

    def __init__(self, addresses, per_address, first, once=None, churn_seconds=0):
        self.addresses = addresses
        self.per_address = per_address
        self.start = ipaddress.IPv4Address(first)
        self.once = once
        self.churn_seconds = churn_seconds
        self.generation = 0
        self.moved = time.monotonic()
        self.sources = self.sources_of(0)
        self.sockets = [None] * len(self.sources)
        self.sent_once = [False] * len(self.sources)
        self.made = 0
        self.restarts = 0
        self.stopping = threading.Event()
        for i in range(len(self.sources)):
            self.connect(i)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def sources_of(self, generation):
        base = self.start + generation * self.addresses
        return [str(base + i) for i in range(self.addresses) for _ in range(self.per_address)]

    def move_on(self):
        """Every connection closed; the next addresses take their places."""
        for s in self.sockets:
            if s is not None:
                s.close()
        self.generation += 1
        self.moved = time.monotonic()
        self.sources = self.sources_of(self.generation)
        for i in range(len(self.sources)):
            self.connect(i)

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
        self.sent_once[i] = False
        self.made += 1

    def run(self):
        while not self.stopping.is_set():
            began = time.monotonic()
            if self.churn_seconds and began - self.moved >= self.churn_seconds:
                self.move_on()
            for i, s in enumerate(self.sockets):
                if s is None:
                    self.restarts += 1
                    self.connect(i)
                    continue
                try:
                    if self.once is None:
                        s.send(BLOCK)
                    elif not self.sent_once[i]:
                        s.send(self.once)
                        self.sent_once[i] = True
                    elif s.recv(1, socket.MSG_PEEK) == b"":
                        raise OSError("closed")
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


class IdleConnections:
    """Connections from one address that send nothing."""

    def __init__(self, count, address):
        self.sockets = []
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.bind((address, 0))
                s.connect_ex(("127.0.0.1", TRANSFER_PORT))
                self.sockets.append(s)
            except OSError:
                s.close()

    def stop(self):
        for s in self.sockets:
            s.close()
        return "idle=%d" % len(self.sockets)


class PackageSenders:
    """Each address sends a whole package on a connection of its own every few seconds."""

    def __init__(self, addresses, first, seconds, package):
        start = ipaddress.IPv4Address(first)
        self.sources = [str(start + i) for i in range(addresses)]
        self.seconds = seconds
        self.package = package
        self.sent = 0
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self.run, args=(source,), daemon=True) for source in self.sources]
        for t in self.threads:
            t.start()

    def run(self, source):
        while not self.stopping.is_set():
            began = time.monotonic()
            try:
                with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                    s.settimeout(self.seconds)
                    s.bind((source, 0))
                    s.connect(("127.0.0.1", TRANSFER_PORT))
                    s.sendall(self.package)
                    s.shutdown(socket.SHUT_WR)
                    self.sent += 1
            except OSError:
                pass
            self.stopping.wait(max(0.0, self.seconds - (time.monotonic() - began)))

    def stop(self):
        self.stopping.set()
        for t in self.threads:
            t.join()
        return "packages=%d" % self.sent


class NoticeSender:
    """A client of the enterprise server on another machine: logs on, sends one text to the
    service at a steady rate for a while and logs off, acknowledging what comes to it. Runs as a
    process of its own (this program with --notices), apart from the server's."""

    RECEIVER = "Receiver"

    def __init__(self, server, alias, per_second, seconds, text):
        self.lines = text.replace("\r\n", "\n").split("\n")
        self.per_second, self.seconds = per_second, seconds
        self.seq, self.carry, self.sent, self.accepted = 1, "", 0, False
        self.logged_on = threading.Event()
        self.stopping = threading.Event()
        self.sock = socket.create_connection(server, timeout=60)
        self.send(1, "127.0.0.1", ["ALIAS=" + alias, "DISPLAYNAME=notices " + alias, "TYPE=3", "CLIENTID="])

    def send(self, type_, client, data, ack=True):
        message = entservers.entserver.Message(self.seq, client, type_, data, entservers.entserver.RESEND_MS, 0, ack)
        self.seq += 1
        self.sock.sendall(message.encode())

    def take(self, wait):
        """Reads what came within wait seconds: acknowledges it, and sees the log-on's answer."""
        self.sock.settimeout(max(0.001, wait))
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return True
        if not data:
            return False
        pieces = (self.carry + data.decode("latin-1")).split(entservers.entserver.END)
        self.carry = pieces.pop()
        for piece in pieces:
            message = entservers.entserver.Message.decode(piece)
            if isinstance(message, str):
                continue
            if message.type == 7:
                self.accepted = "ACCEPTED=1" in message.data
                self.logged_on.set()
            if message.ack and message.type != 3:
                self.send(3, message.client, [str(message.seq)], ack=False)
        return True

    def run(self):
        try:
            deadline = time.monotonic() + 60
            while not self.logged_on.is_set() and time.monotonic() < deadline and not self.stopping.is_set():
                if not self.take(0.1):
                    return
            if not self.accepted:
                return
            began = time.monotonic()
            total = round(self.seconds * self.per_second)
            while self.sent < total and not self.stopping.is_set():
                wait = began + self.sent / self.per_second - time.monotonic()
                if wait <= 0:
                    self.send(10000, self.RECEIVER, self.lines)
                    self.sent += 1
                elif not self.take(wait):
                    return
            self.send(2, "127.0.0.1", [])
            self.take(0.3)
        except OSError:
            pass
        finally:
            self.logged_on.set()  # the command is answered for a client that could not log on too
            self.sock.close()


class NoticeSenderProcess:
    """A NoticeSender in a process of its own: it says "accepted=<0|1>" once the log-on is
    answered and "sent=<n>" as it ends."""

    def __init__(self, server, alias, per_second, seconds, hex_text):
        self.seconds = seconds
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--notices", "%s:%d" % server, alias, str(per_second),
             str(seconds), hex_text], stdout=subprocess.PIPE, text=True)
        self.accepted = self.process.stdout.readline().strip() == "accepted=1"

    def stop(self):
        try:
            said, _ = self.process.communicate(timeout=self.seconds + 90)
        except subprocess.TimeoutExpired:
            self.process.kill()
            said, _ = self.process.communicate()
        return said.strip() or "sent=0"


def send_notices(server, alias, per_second, seconds, hex_text):
    host, port = server.rsplit(":", 1)
    sender = NoticeSender((host, int(port)), alias, float(per_second), float(seconds),
                          bytes.fromhex(hex_text).decode("latin-1"))
    thread = threading.Thread(target=sender.run)
    thread.start()
    sender.logged_on.wait(90)
    print("accepted=%d" % sender.accepted, flush=True)
    thread.join()
    print("sent=%d" % sender.sent, flush=True)
    return 0


def listen_overflows():
    """The connections the kernel turned away because a listen queue was full (ListenOverflows of
    /proc/net/netstat, for the whole network namespace); 0 when it cannot be read."""
    try:
        with open("/proc/net/netstat") as table:
            lines = table.read().splitlines()
        for names, values in zip(lines[::2], lines[1::2]):
            if names.startswith("TcpExt:"):
                return int(values.split()[names.split().index("ListenOverflows")])
    except (OSError, IndexError, ValueError):
        pass
    return 0


class ResetFlood:
    """Connections from one address, each ended with a reset at once, at a steady rate."""

    def __init__(self, per_second, address):
        self.per_second = per_second
        self.address = address
        self.made = 0
        self.overflows = listen_overflows()
        self.began = time.monotonic()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        reset = struct.pack("ii", 1, 0)  # lingering on, for no time: the close resets
        while not self.stopping.is_set():
            due = int((time.monotonic() - self.began) * self.per_second)
            while self.made < due and not self.stopping.is_set():
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                try:
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, reset)
                    s.setblocking(False)
                    s.bind((self.address, 0))
                    s.connect_ex(("127.0.0.1", TRANSFER_PORT))
                except OSError:
                    pass
                s.close()
                self.made += 1
            self.stopping.wait(0.01)

    def stop(self):
        self.stopping.set()
        self.thread.join()
        seconds = time.monotonic() - self.began
        turned_away = listen_overflows() - self.overflows
        return "resets=%d in %.1f s, %d of them turned away by the kernel's full queue" % (
            self.made, seconds, turned_away)


def listen_backlog():
    """The transfer port's listen queue as the kernel shows it (rx_queue of the listening
    socket in /proc/net/tcp); -1 when it cannot be read."""
    try:
        with open("/proc/net/tcp") as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                if fields[1].endswith(":%04X" % TRANSFER_PORT) and fields[3] == "0A":
                    return int(fields[4].split(":")[1], 16)
    except (OSError, IndexError, ValueError):
        pass
    return -1


class Steering:
    """Takes the test's commands, one line each, on a port of its own."""

    def __init__(self, server):
        self.server = server  # the enterprise server's (host, port)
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
        if words[:1] == ["half"] and len(words) == 5:
            self.senders.append(SteadySenders(int(words[1]), int(words[2]), words[3], once=bytes.fromhex(words[4])))
            return "ok"
        if words[:1] == ["churn"] and len(words) == 5:
            self.senders.append(SteadySenders(int(words[1]), int(words[2]), words[3], churn_seconds=float(words[4])))
            return "ok"
        if words[:1] == ["idle"] and len(words) == 3:
            self.senders.append(IdleConnections(int(words[1]), words[2]))
            return "ok"
        if words[:1] == ["packages"] and len(words) == 5:
            self.senders.append(PackageSenders(int(words[1]), words[2], float(words[3]), bytes.fromhex(words[4])))
            return "ok"
        if words[:1] == ["resets"] and len(words) == 3:
            self.senders.append(ResetFlood(int(words[1]), words[2]))
            return "ok"
        if words[:1] == ["notices"] and len(words) == 5:
            sender = NoticeSenderProcess(self.server, words[1], words[2], float(words[3]), words[4])
            self.senders.append(sender)
            return "ok" if sender.accepted else "not logged on"
        if words == ["backlog"]:
            return "backlog=%d" % listen_backlog()
        if words == ["stop"]:
            said = [s.stop() for s in self.senders]
            self.senders = []
            return " ".join(said) or "none"
        return "unknown command"


def main():
    if sys.argv[1:2] == ["--notices"] and len(sys.argv) == 7:
        return send_notices(*sys.argv[2:])
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default=os.environ.get("ZV_TEST_ENTSERVER_HOST", "127.0.0.61"))
    args = parser.parse_args()
    server = entservers.entserver.Server(1024, os.path.join(args.root, "transcript.jsonl"), entservers.SCRIPT,
                                         args.host)
    steering = Steering((args.host, server.port))
    print("READY entserv=%d flood=%d" % (server.port, steering.port), flush=True)
    server.serve(stdin_eof=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
