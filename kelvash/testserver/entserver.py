#!/usr/bin/python3
"""Zentrova's test enterprise server.

Speaks the Kelvash wire format on 127.0.0.1: log-on and its answer, relaying between clients
by alias, the replies the enterprise client expects (the connection list names each client by
the address its connection comes from), scripted faults (drop, delay, duplicate,
corrupt, split a message across writes, close, flood) and a transcript of everything it saw
and did, one JSON object per line.

    python3 entserver.py [--host 127.0.0.1] [--port 1024] [--port-file F] [--transcript F] [--script F]

--host binds the address it is given (loopback addresses let servers on the fixed port 1024 run
side by side; an address other machines reach serves them too, as the server checks nothing);
--port 0 picks a free port; the port is printed as "LISTENING <port>" and written to the port
file. The server stops on SIGTERM or SIGINT, when its standard input reaches its end (with
--stop-on-eof), or after --lifetime seconds.
"""

import argparse
import datetime
import json
import os
import selectors
import signal
import socket
import sys
import time

HEADER_SIZE = 100
END = "\x19"
RECEIVE_CAP = 1024 * 1024
SERVER_NAME = "entserv"
WIRE_TYPES = {1, 2, 3, 5, 7, 8, 9, 11, 10000}
RESEND_MS = 1500
MAX_RETRIES = 4
ACK_HOLD_MS = 5000


def crc16_arc(data: bytes) -> int:
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def crc_field(seq_field: str) -> str:
    low = crc16_arc(seq_field[:5].encode("latin-1")) & 0xFF
    digits = "0123456789ABCDEF"
    return digits[low >> 4] * 3 + digits[low & 15]


def zero_pad(value: int, width: int) -> str:
    text = str(value)
    return ("0" * max(0, width - len(text)) + text)[:width]


def split_body(text: str):
    lines, start, i = [], 0, 0
    while i < len(text):
        c = text[i]
        if c in "\r\n":
            lines.append(text[start:i])
            if c == "\r" and i + 1 < len(text) and text[i + 1] == "\n":
                i += 1
            start = i + 1
        i += 1
    if start < len(text):
        lines.append(text[start:])
    return lines


def line_value(lines, name, exact=False):
    for line in lines:
        key, eq, value = line.partition("=")
        if eq and (key == name if exact else key.upper() == name.upper()):
            return value
    return None


class Message:
    def __init__(self, seq=0, client="", type_=10000, data=None, timeout=RESEND_MS, retries=0, ack=True,
                 time_ms=0, date=0, crc=None):
        self.seq, self.client, self.type, self.data = seq, client, type_, list(data or [])
        self.timeout, self.retries, self.ack = timeout, retries, ack
        self.time_ms, self.date, self.crc = time_ms, date, crc

    def data_text(self):
        return "".join(line + "\r\n" for line in self.data)

    def header(self):
        body = (zero_pad(self.seq, 10) + self.client[:32].ljust(32) + zero_pad(self.type, 10) +
                zero_pad(self.time_ms, 10) + zero_pad(self.date, 10) + zero_pad(self.timeout, 10) +
                zero_pad(self.retries, 3) + ("1" if self.ack else "0") + zero_pad(len(self.data_text()) + 1, 10))
        return crc_field(body[:10]) + body

    def encode(self) -> bytes:
        return (self.header() + "\r\n" + self.data_text() + END).encode("latin-1")

    @staticmethod
    def decode(text: str):
        """The message of a received text (without its end character), or a fault text."""
        if len(text) < HEADER_SIZE + 2 or text.find("\r\n") != HEADER_SIZE:
            return "the header is not 100 characters followed by CR LF"
        h = text[:HEADER_SIZE]
        fields = {}
        for name, off, width in (("seq", 4, 10), ("type", 46, 10), ("time", 56, 10), ("date", 66, 10),
                                 ("timeout", 76, 10), ("retries", 86, 3), ("length", 90, 10)):
            raw = h[off:off + width]
            if not raw.isdigit() or not raw.isascii() or int(raw) > 2**31 - 1:
                return "the %s is not a number" % name
            fields[name] = int(raw)
        if fields["retries"] > 255 or h[89] not in "01" or fields["type"] not in WIRE_TYPES:
            return "a header field is out of range"
        body = text[HEADER_SIZE + 2:]
        if fields["length"] != len(body) + 1:
            return "the data length does not match the data"
        if h[0:4] != crc_field(h[4:14]):
            return "wrong checksum"
        return Message(fields["seq"], h[14:46].strip(" "), fields["type"], split_body(body), fields["timeout"],
                       fields["retries"], h[89] == "1", fields["time"], fields["date"], h[0:4])


CLIENT_FIELD = 32


def alias_key(alias):
    """Aliases that differ only in case or blanks are one name to the people who read them."""
    return alias.replace(" ", "").casefold()


def alias_problem(alias):
    """Why an alias cannot stand in the client field of the messages relayed from its client: a
    receiver knows the sender only by that field, so the alias must fill it exactly and must not be
    the server's own name, which marks the messages the server sends itself. None when it can."""
    if not alias:
        return "The alias is empty"
    if len(alias) > CLIENT_FIELD:
        return "The alias is longer than %d characters" % CLIENT_FIELD
    if any(ord(c) < 32 or ord(c) == 127 for c in alias):
        return "The alias holds a control character"
    if alias != alias.strip(" "):
        return "The alias begins or ends with a blank"
    if alias_key(alias) == alias_key(SERVER_NAME):
        return "The alias is the server's own name"
    return None


def without_passwords(lines):
    return [line.split("=", 1)[0] + "=*****" if line.upper().startswith("PASSWD=") else line for line in lines]


def local_stamp():
    now = time.time()
    lt = time.localtime(now)
    ms = ((lt.tm_hour * 60 + lt.tm_min) * 60 + lt.tm_sec) * 1000 + int((now % 1) * 1000)
    # Days from 1 January of year 1 (day 1).
    return ms, datetime.date(lt.tm_year, lt.tm_mon, lt.tm_mday).toordinal()


class Connection:
    def __init__(self, server, sock, number, address="127.0.0.1"):
        self.server, self.sock, self.number = server, sock, number
        self.address = address  # the peer's address, as the connection list reports it
        self.carry = ""
        self.alias = None
        self.client_id = ""
        self.user = ""  # the user whose authorisation was last accepted on this connection
        self.next_seq = 1
        self.pending = {}  # own messages awaiting acknowledgement: seq -> [Message, sent_ms]
        self.acked = {}  # (seq, sender) -> time until which a resend is a duplicate
        self.out = b""
        self.closed = False
        self.logon = 0  # which log-on of its alias this connection's was (1 for the first)

    def name(self):
        return self.alias or "#%d" % self.number


class Server:
    def __init__(self, port, transcript, script, host="127.0.0.1"):
        self.started = time.monotonic()
        self.transcript = open(transcript, "a", buffering=1, encoding="utf-8") if transcript else None
        self.script = script or {}
        self.rules = [dict(r) for r in self.script.get("faults", [])]
        self.users = self.script.get("users")  # name -> password; None accepts everyone
        self.refuse = set(self.script.get("refuse_aliases", []))
        # user -> error code of its refused authorisation; users whose authorisation goes unanswered
        self.user_errors = self.script.get("user_errors", {})
        self.silent_users = set(self.script.get("silent_users", []))
        # user -> {"code": n, "text": "..."}: deployment authorisations refused to that user
        self.deploy_refusals = self.script.get("deploy_refusals", {})
        # First lines of messages to the server that run a scripted action (as at_start does).
        self.controls = self.script.get("controls", {})
        # alias -> messages ({"type": n, "data": [...]}) sent to it after its accepted log-on
        self.after_login = self.script.get("after_login", {})
        self.sel = selectors.DefaultSelector()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(64)
        self.listener.setblocking(False)
        self.port = self.listener.getsockname()[1]
        self.sel.register(self.listener, selectors.EVENT_READ, None)
        self.conns = []
        self.logons = {}  # alias -> accepted log-ons under it so far
        self.timers = []  # (due_ms, callable)
        self.count = 0
        self.running = True
        self.log("listen", port=self.port)

    # --- bookkeeping -------------------------------------------------------------------------
    def now(self):
        return int((time.monotonic() - self.started) * 1000)

    def log(self, ev, **fields):
        if self.transcript:
            # t counts from the server's start; at is the local time of day in ms, the clock the
            # senders stamp their messages with.
            fields = {"t": self.now(), "at": local_stamp()[0], "ev": ev, **fields}
            self.transcript.write(json.dumps(fields) + "\n")

    def after(self, ms, fn):
        self.timers.append((self.now() + ms, fn))

    def by_alias(self, alias):
        for c in self.conns:
            if c.alias == alias and not c.closed:
                return c
        return None

    # --- faults ------------------------------------------------------------------------------
    def fault_for(self, direction, conn, msg):
        for rule in self.rules:
            if rule.get("count", 1) == 0:
                continue
            m = rule.get("match", {})
            if m.get("dir", "to_client") != direction:
                continue
            if "type" in m and m["type"] != msg.type:
                continue
            if "conn" in m and m["conn"] != conn.alias:
                continue
            if "logon" in m and m["logon"] != conn.logon:
                continue
            if "client" in m and m["client"] != msg.client:
                continue
            if "data_contains" in m and m["data_contains"] not in "\n".join(msg.data):
                continue
            if "count" in rule:
                rule["count"] -= 1
            return rule
        return None

    # --- writing -----------------------------------------------------------------------------
    def write_raw(self, conn, data: bytes):
        if conn.closed:
            return
        conn.out += data
        self.flush(conn)

    def flush(self, conn):
        while conn.out and not conn.closed:
            try:
                n = conn.sock.send(conn.out)
            except BlockingIOError:
                break
            except OSError:
                self.close(conn, "write failed")
                return
            conn.out = conn.out[n:]
        if not conn.closed:
            events = selectors.EVENT_READ | (selectors.EVENT_WRITE if conn.out else 0)
            self.sel.modify(conn.sock, events, conn)

    def write(self, conn, msg: Message):
        """Puts one message on a connection, through the scripted faults."""
        wire = msg.encode()
        rule = self.fault_for("to_client", conn, msg)
        action = rule["action"] if rule else None
        self.log("send", conn=conn.name(), seq=msg.seq, type=msg.type, client=msg.client, retries=msg.retries,
                 data=without_passwords(msg.data), fault=action)
        if action == "drop":
            return
        if action == "delay":
            self.after(rule.get("ms", 500), lambda: self.write_raw(conn, wire))
        elif action == "duplicate":
            self.write_raw(conn, wire)
            self.write_raw(conn, wire)
        elif action == "corrupt":
            self.write_raw(conn, b"0000" + wire[4:])
        elif action == "split":
            cut = rule.get("at", len(wire) // 2)
            self.write_raw(conn, wire[:cut])
            self.after(rule.get("ms", 200), lambda: self.write_raw(conn, wire[cut:]))
        elif action == "close":
            self.close(conn, "fault: close")
        elif action == "flood":
            self.write_raw(conn, b"x" * rule.get("bytes", RECEIVE_CAP + 1))
        elif action == "as":
            # As a server that names itself otherwise would send it.
            self.write_raw(conn, Message(msg.seq, rule["name"], msg.type, msg.data, msg.timeout, msg.retries, msg.ack,
                                         msg.time_ms, msg.date).encode())
        else:
            self.write_raw(conn, wire)

    def send_own(self, conn, type_, data, ack=True):
        """A message of the server itself, resent until acknowledged like the library does."""
        ms, date = local_stamp()
        msg = Message(conn.next_seq, SERVER_NAME, type_, data, RESEND_MS if ack else 0, 0, ack, ms, date)
        conn.next_seq += 1
        if ack:
            conn.pending[msg.seq] = [msg, self.now()]
        self.write(conn, msg)

    def acknowledge(self, conn, msg):
        ms, date = local_stamp()
        ack = Message(conn.next_seq, msg.client or SERVER_NAME, 3, [str(msg.seq)], msg.timeout + ACK_HOLD_MS, 0,
                      False, ms, date)
        conn.next_seq += 1
        self.write(conn, ack)

    # --- receiving ---------------------------------------------------------------------------
    def accept(self):
        try:
            sock, peer = self.listener.accept()
        except OSError:
            return
        sock.setblocking(False)
        # Each message goes out as it is written: a relayed message or acknowledgement waits for
        # no earlier one's delivery to be confirmed (Nagle), which would add tens of milliseconds.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.count += 1
        conn = Connection(self, sock, self.count, peer[0])
        self.conns.append(conn)
        self.sel.register(sock, selectors.EVENT_READ, conn)
        self.log("connect", conn=conn.name(), address=conn.address)

    def read(self, conn):
        try:
            data = conn.sock.recv(65536)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.close(conn, "closed by peer")
            return
        self.log("read", conn=conn.name(), bytes=len(data))
        text = conn.carry + data.decode("latin-1")
        pieces = text.split(END)
        conn.carry = pieces.pop()
        if len(conn.carry) > RECEIVE_CAP:
            self.close(conn, "no end character within the receive cap")
            return
        for piece in pieces:
            if piece and not conn.closed:
                self.receive(conn, piece)

    def receive(self, conn, piece):
        msg = Message.decode(piece)
        if isinstance(msg, str):
            self.log("bad", conn=conn.name(), reason=msg)
            return
        rule = self.fault_for("from_client", conn, msg)
        # How long after its sender stamped it the server took the message in: the time it waited
        # in the sender, on the way and in the server's own queue.
        lag = (local_stamp()[0] - msg.time_ms) % 86400000 if msg.time_ms else None
        self.log("recv", conn=conn.name(), seq=msg.seq, type=msg.type, client=msg.client, retries=msg.retries,
                 lag=lag, ack=msg.ack, data=[] if msg.type == 1 else without_passwords(msg.data),
                 fault=rule["action"] if rule else None)
        if rule and rule["action"] == "drop":
            return
        if rule and rule["action"] == "close":
            self.close(conn, "fault: close")
            return
        if msg.type == 3:
            self.take_ack(conn, msg)
            return
        if msg.type in (5, 10000, 11) and msg.client not in (SERVER_NAME, ""):
            self.relay(conn, msg)
            return
        # Addressed to the server: a resend of what it already took is acknowledged again only.
        key = (msg.seq, msg.client)
        now = self.now()
        conn.acked = {k: v for k, v in conn.acked.items() if v > now}
        duplicate = key in conn.acked
        conn.acked[key] = now + msg.timeout + ACK_HOLD_MS
        if msg.ack:
            self.acknowledge(conn, msg)
        if duplicate:
            self.log("duplicate", conn=conn.name(), seq=msg.seq)
            return
        self.handle(conn, msg)

    def take_ack(self, conn, ack):
        if ack.client in (SERVER_NAME, ""):
            seq = int(ack.data[0]) if ack.data and ack.data[0].isdigit() else 0
            if conn.pending.pop(seq, None):
                self.log("acked", conn=conn.name(), seq=seq)
            return
        self.relay(conn, ack)

    def relay(self, conn, msg):
        target = self.by_alias(msg.client)
        if target is None or conn.alias is None:
            # Not acknowledged: the sender's library reports the failed send.
            self.log("undeliverable", conn=conn.name(), seq=msg.seq, client=msg.client)
            return
        forwarded = Message(msg.seq, conn.alias, msg.type, msg.data, msg.timeout, msg.retries, msg.ack, msg.time_ms,
                            msg.date)
        self.log("relay", conn=conn.name(), to=target.name(), seq=msg.seq, type=msg.type)
        self.write(target, forwarded)

    # --- the server's answers ----------------------------------------------------------------
    def handle(self, conn, msg):
        if msg.type == 1:
            self.login(conn, msg)
        elif msg.type == 2:
            self.log("logoff", conn=conn.name())
            conn.alias = None
            self.after(200, lambda: self.close(conn, "logged off"))
        elif msg.type == 8:
            lines = []
            for c in self.conns:
                if c.alias and not c.closed:
                    lines += ["NAME=" + c.alias, "ADDRESS=" + c.address, "CLIENTID=" + c.client_id]
            self.send_own(conn, 8, lines)
        elif msg.type == 10000:
            self.request(conn, msg)

    def login(self, conn, msg):
        asked = line_value(msg.data, "ALIAS", exact=True) or ""
        # The library appends the computer's name when the first ALIAS is empty: take the last.
        for line in msg.data:
            if line.startswith("ALIAS=") and line[6:]:
                asked = line[6:]
        conn.client_id = line_value(msg.data, "CLIENTID") or ""
        others = [c.alias for c in self.conns if c is not conn and c.alias is not None and not c.closed]
        refusal = "This client may not log on" if asked in self.refuse else alias_problem(asked)
        if refusal is None:
            near = [a for a in others if a != asked and alias_key(a) == alias_key(asked)]
            if near:
                refusal = "The alias differs from the logged-on alias %s only in case or blanks" % near[0]
        if refusal is not None:
            self.log("login", conn=conn.name(), asked=asked, accepted=False, comment=refusal)
            self.send_own(conn, 7, ["ALIAS=" + asked, "ACCEPTED=0", "COMMENT=" + refusal])
            return
        # A name taken gets a number; the two fit the client field and are no other's but for case.
        alias, n = asked, 1
        while any(alias_key(a) == alias_key(alias) for a in others):
            n += 1
            suffix = "_%d" % n
            alias = asked[:CLIENT_FIELD - len(suffix)].rstrip(" ") + suffix
        conn.alias = alias
        self.logons[alias] = self.logons.get(alias, 0) + 1
        conn.logon = self.logons[alias]
        self.log("login", conn=conn.name(), asked=asked, accepted=True)
        self.send_own(conn, 7, ["ALIAS=" + alias, "ACCEPTED=1", "COMMENT="])
        for scripted in self.after_login.get(asked, []):
            self.send_own(conn, scripted.get("type", 10000), scripted.get("data", []))

    def request(self, conn, msg):
        first = msg.data[0] if msg.data else ""
        if first in self.controls:
            self.log("control", conn=conn.name(), first=first)
            self.scripted(self.controls[first])
            return
        if not first.startswith("IDMESSAGE=") or not first[10:].isdigit():
            self.log("unknown", conn=conn.name(), first=first)
            return
        number = int(first[10:])
        user = line_value(msg.data, "USERNAME") or ""
        result, code, lines = 1, 0, []
        if number in (5, 43) and user in self.silent_users:
            self.log("request", conn=conn.name(), id=number, result="silent")
            return
        if number in (5, 43) and user in self.user_errors:
            result, code = 0, int(self.user_errors[user])
        elif number in (5, 43):
            password = line_value(msg.data, "PASSWD") or ""
            if self.users is not None:
                if user not in self.users:
                    result, code = 0, 103
                elif self.users[user] != password:
                    result, code = 0, 105
        elif number == 6 and conn.user in self.deploy_refusals:
            refusal = self.deploy_refusals[conn.user]
            result, code = 0, int(refusal.get("code", 0))
            lines = ["ERRORTEXT=" + refusal.get("text", "")]
        elif number == 17:
            if self.users is not None:
                self.users[line_value(msg.data, "NEWUSERNAME") or ""] = line_value(msg.data, "PASSWD") or ""
        elif number == 12:
            # A client is listed under the identifier it logged on with, as a real server does
            # (its place in the list when it gave none).
            lines = ["%s/%s#%s" % (c.client_id or i + 1, c.alias, "logged on") for i, c in enumerate(self.conns)
                     if c.alias and not c.closed]
        elif number == 13:
            lines = ["1/ALL_MACHINES#All machines"]
        elif number == 38:
            lines = ["%s/%s#%s" % (c.client_id or i + 1, c.alias, "member") for i, c in enumerate(self.conns)
                     if c.alias and not c.closed]
        elif number not in (6, 18, 31, 36):
            result, code = 0, -103
        if number in (5, 43) and result == 1:
            conn.user = user
        self.log("request", conn=conn.name(), id=number, result=result)
        self.send_own(conn, 10000, [first, "RESULT=%d" % result, "ERRORCODE=%d" % code] + lines)

    # --- loop --------------------------------------------------------------------------------
    def resend(self):
        now = self.now()
        for conn in self.conns:
            for seq, entry in list(conn.pending.items()):
                msg, sent = entry
                if now <= sent + msg.timeout:
                    continue
                if msg.retries < MAX_RETRIES:
                    msg.retries += 1
                    entry[1] = now
                    self.write(conn, msg)
                else:
                    del conn.pending[seq]
                    self.log("failed", conn=conn.name(), seq=seq)

    def close(self, conn, reason):
        if conn.closed:
            return
        conn.closed = True
        try:
            self.sel.unregister(conn.sock)
        except (KeyError, ValueError):
            pass
        conn.sock.close()
        self.log("closed", conn=conn.name(), reason=reason)

    def shutdown_clients(self, reconnect=True):
        for conn in self.conns:
            if conn.alias and not conn.closed:
                self.send_own(conn, 2, [] if reconnect else ["RECONNECT=0"], ack=False)

    def serve(self, lifetime=None, stdin_eof=False):
        if stdin_eof:
            self.sel.register(sys.stdin, selectors.EVENT_READ, "stdin")
        deadline = time.monotonic() + lifetime if lifetime else None
        for action in self.script.get("at_start", []):
            self.after(action.get("ms", 0), lambda a=action: self.scripted(a))
        while self.running:
            if deadline and time.monotonic() > deadline:
                self.log("stop", reason="lifetime")
                break
            timeout = 0.05
            for key, events in self.sel.select(timeout):
                if key.data is None:
                    self.accept()
                elif key.data == "stdin":
                    if not os.read(sys.stdin.fileno(), 4096):
                        self.log("stop", reason="standard input ended")
                        self.running = False
                elif events & selectors.EVENT_READ:
                    self.read(key.data)
                elif events & selectors.EVENT_WRITE:
                    self.flush(key.data)
            now = self.now()
            due = [t for t in self.timers if t[0] <= now]
            self.timers = [t for t in self.timers if t[0] > now]
            for _, fn in due:
                fn()
            self.resend()
        for conn in self.conns:
            self.close(conn, "server stopped")
        self.listener.close()

    def scripted(self, action):
        if action.get("do") == "shutdown":
            self.shutdown_clients(action.get("reconnect", True))
        elif action.get("do") == "stop":
            self.running = False


def main(argv=None):
    parser = argparse.ArgumentParser(description="Zentrova test enterprise server")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (127.0.0.1 by default)")
    parser.add_argument("--port", type=int, default=1024, help="port on the host (0: a free one)")
    parser.add_argument("--port-file", help="file that receives the port once listening")
    parser.add_argument("--transcript", help="file that receives one JSON line per event")
    parser.add_argument("--script", help="JSON file: faults, users, refuse_aliases, user_errors, silent_users, "
                        "deploy_refusals, after_login, controls, at_start")
    parser.add_argument("--lifetime", type=float, help="stop after this many seconds")
    parser.add_argument("--stop-on-eof", action="store_true", help="stop when standard input ends")
    args = parser.parse_args(argv)
    script = None
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            script = json.load(f)
    server = Server(args.port, args.transcript, script, args.host)

    def stop(signum, frame):
        server.running = False

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % server.port)
        os.replace(tmp, args.port_file)
    print("LISTENING %d" % server.port, flush=True)
    server.serve(args.lifetime, args.stop_on_eof)
    return 0


if __name__ == "__main__":
    sys.exit(main())
