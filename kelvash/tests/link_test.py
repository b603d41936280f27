"""Kelvash.dll under Wine: host programs log in to the test enterprise server and exchange
messages through it, with scripted faults; and the export names of the library.

Environment: KV_HOST (kvhost.exe), KV_DLL (Kelvash.dll), KV_OBJDUMP (the MinGW objdump), and
WINEPREFIX and WINELOADER as tools/wine-ctest sets them (KV_WINE names another loader).
"""

import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "testserver"))
from serverproc import ServerProcess  # noqa: E402
from entserver import Message, local_stamp  # noqa: E402

HOST = os.environ.get("KV_HOST", "")
DLL = os.environ.get("KV_DLL", "")
OBJDUMP = os.environ.get("KV_OBJDUMP", "x86_64-w64-mingw32-objdump")
# The library's exports, undecorated; RIPCGetMessageText is the copying form of RIPCGetMessage.
EXPORTS = ["GetSystemName", "RIPCFreeMsg", "RIPCGetMessage", "RIPCGetMessageText", "RIPCLogin", "RIPCLogout",
           "RIPCSendMessage"]


def wine_loader():
    for name in ("KV_WINE", "WINELOADER"):
        if os.environ.get(name):
            return os.environ[name]
    for candidate in ("/usr/lib/wine/wine64", "/usr/lib64/wine/wine64"):
        if os.path.exists(candidate):
            return candidate
    return shutil.which("wine64") or "wine"


class Host:
    """One kvhost.exe under Wine; its output lines are read once it has ended."""

    def __init__(self, port, alias, *commands, host=HOST, timeout=90):
        self.out = tempfile.TemporaryFile()
        self.timeout = timeout
        self.proc = subprocess.Popen([wine_loader(), host, "127.0.0.1", str(port), alias, *commands],
                                     stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.STDOUT)

    def finish(self):
        try:
            self.proc.wait(self.timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.out.seek(0)
        self.lines = self.out.read().decode("latin-1").replace("\r", "").splitlines()
        self.out.close()
        return self

    def received(self, type_=None):
        got = []
        for line in self.lines:
            m = re.match(r"RECV t=(\d+) n=(\d+) type=(\d+) client=(\S*) seq=(\d+) retries=(\d+) size=(\d+) body=(.*)",
                         line)
            if m and (type_ is None or int(m.group(3)) == type_):
                got.append({"t": int(m.group(1)), "n": int(m.group(2)), "type": int(m.group(3)),
                            "client": m.group(4), "seq": int(m.group(5)), "retries": int(m.group(6)),
                            "size": int(m.group(7)), "body": m.group(8)})
        return got

    def sends(self):
        return [(int(m.group(1)), m.group(2) == "1") for m in
                (re.match(r"SEND t=(\d+) ok=(\d)", line) for line in self.lines) if m]


# A PUSHTASK notice of the size a deployment sends, for the sends from several threads.
THREADED_TEXT = "PUSHTASK\\nFROM=%s\\nTASK=" + "t" * 600


def numbers(lines):
    """The "N=<thread>.<i>" last lines that kvhost's send-threads puts on its messages."""
    return [body.rsplit("|", 1)[-1] for body in lines if body.rsplit("|", 1)[-1].startswith("N=")]


class StrictPeer(threading.Thread):
    """A plain socket peer in place of the server, for one connection: it answers the log-in,
    acknowledges every message, sends `flood` messages of its own meanwhile (so that the host's
    window thread writes acknowledgements while its other threads send) and checks every byte
    that arrives: each text between end characters must be one whole message of the wire format.
    Once it has seen `expect` numbered messages it sends "DONE"."""

    def __init__(self, flood, expect):
        super().__init__(daemon=True)
        self.flood, self.expect = flood, expect
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.bad, self.numbers, self.pieces, self.acks = [], set(), 0, 0
        self.seq, self.out, self.flooded, self.done, self.logged_in = 1, b"", 0, False, False

    def put(self, type_, client, data, ack, timeout=1500):
        ms, date = local_stamp()
        self.out += Message(self.seq, client, type_, data, timeout, 0, ack, ms, date).encode()
        self.seq += 1

    def run(self):
        self.listener.settimeout(60)
        try:
            conn, _ = self.listener.accept()
        except OSError:
            self.listener.close()
            return
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.setblocking(False)
        carry = b""
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            while self.logged_in and self.flooded < self.flood and len(self.out) < 65536:
                self.put(10000, "entserv", ["FLOOD=%d" % self.flooded, "f" * 200], True)
                self.flooded += 1
            if not self.done and len(self.numbers) >= self.expect and self.flooded == self.flood:
                self.put(10000, "entserv", ["DONE"], True)
                self.done = True
            readable, writable, _ = select.select([conn], [conn] if self.out else [], [], 0.05)
            try:
                if writable:
                    self.out = self.out[conn.send(self.out):]
                data = conn.recv(65536) if readable else None
            except BlockingIOError:
                continue
            except OSError:
                break
            if data is None:
                continue
            if not data:
                break
            pieces = (carry + data).split(b"\x19")
            carry = pieces.pop()
            for piece in pieces:
                self.take(piece.decode("latin-1"))
        conn.close()
        self.listener.close()

    def take(self, text):
        self.pieces += 1
        msg = Message.decode(text)
        if isinstance(msg, str):
            self.bad.append((msg, text[:120]))
            return
        if msg.type == 10000:
            number = msg.data[-1] if msg.data else ""
            if not number.startswith("N=") or len(msg.data) != 4:
                self.bad.append(("not a message that was sent", text[:120]))
                return
            self.numbers.add(number)
        if msg.type == 3:
            self.acks += 1
            return
        if msg.ack:
            self.put(3, msg.client, [str(msg.seq)], False, msg.timeout + 5000)
        if msg.type == 1 and not self.logged_in:
            self.put(7, "entserv", ["ALIAS=alpha", "ACCEPTED=1", "COMMENT="], True)
            self.logged_in = True


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


@unittest.skipUnless(HOST and DLL, "KV_HOST and KV_DLL name the programs under test")
class LinkTest(unittest.TestCase):
    def start_beta(self, server, *commands):
        beta = Host(server.port, "beta", "wait-login", *commands)
        server.wait_for("login", asked="beta", timeout=60)
        return beta

    def finish(self, *hosts):
        for h in hosts:
            h.finish()
        return hosts

    def test_two_hosts_exchange_messages_by_alias(self):
        with ServerProcess() as server:
            beta = self.start_beta(server, "expect:10000:1:20000", "send:10000:alpha:REPLY\\nFROM=beta", "pump:1500",
                                   "logout")
            alpha = Host(server.port, "alpha", "wait-login", "send:10000:beta:HELLO\\nFROM=alpha",
                         "expect:10000:1:20000", "pump:500", "logout")
            self.finish(alpha, beta)
            self.assertEqual(beta.proc.returncode, 0, beta.lines)
            self.assertEqual(alpha.proc.returncode, 0, alpha.lines)
            self.assertEqual([(m["client"], m["body"]) for m in beta.received(10000)], [("alpha", "HELLO|FROM=alpha")])
            self.assertEqual([(m["client"], m["body"]) for m in alpha.received(10000)], [("beta", "REPLY|FROM=beta")])
            # Both ends acknowledged through the server, so nothing was resent.
            self.assertFalse([e for e in server.events("recv", type=10000) if e["retries"] > 0])
            self.assertEqual(len(server.events("relay", type=3)), 2)
            self.assertEqual(len(server.events("logoff")), 2)

    def resends_then_the_failure_notice(self, wait):
        """A message whose acknowledgements the server drops, sent while the host waits with `wait`
        (an expect command for the failure notice): four resends about 2 s apart, then the notice."""
        script = {"faults": [{"match": {"dir": "to_client", "type": 3, "conn": "alpha", "client": "entserv"},
                              "action": "drop"}]}
        with ServerProcess(script=script) as server:
            alpha = Host(server.port, "alpha", "wait-login",
                         "send:10000:entserv:IDMESSAGE=12\\nUSERNAME=u\\nVERSION=4.2", wait + ":4:1:15000", "logout")
            alpha.finish()
            self.assertEqual(alpha.proc.returncode, 0, alpha.lines)
            arrivals = [e for e in server.events("recv", conn="alpha", type=10000)]
            self.assertEqual([e["retries"] for e in arrivals], [0, 1, 2, 3, 4])
            gaps = [b["t"] - a["t"] for a, b in zip(arrivals, arrivals[1:])]
            for gap in gaps:
                self.assertTrue(1300 <= gap <= 2600, gaps)
            # The server answered once: the resends were duplicates to it.
            self.assertEqual(len(alpha.received(10000)), 1)
            self.assertEqual(len(server.events("duplicate", conn="alpha")), 4)
            notice = alpha.received(4)
            self.assertEqual(len(notice), 1)
            sent_at = alpha.sends()[0][0]
            self.assertTrue(7000 <= notice[0]["t"] - sent_at <= 10000, (notice, sent_at))
            self.assertIn("IDMESSAGE=12", notice[0]["body"])
            self.assertEqual(notice[0]["client"], "alpha")

    def test_dropped_acknowledgements_cause_the_resends_then_the_failure_notice(self):
        self.resends_then_the_failure_notice("expect")

    def test_resends_keep_their_times_while_the_hosts_queue_never_empties(self):
        # A program's main thread under a flood of notices always has a message waiting, which
        # holds back the system's timer messages for as long as the flood lasts.
        self.resends_then_the_failure_notice("expect-flooded")

    def test_duplicate_is_acknowledged_and_delivered_once(self):
        script = {"faults": [{"match": {"dir": "to_client", "type": 10000, "conn": "beta", "data_contains": "DUP"},
                              "action": "duplicate"}]}
        with ServerProcess(script=script) as server:
            beta = self.start_beta(server, "expect:10000:1:20000", "pump:2000", "logout")
            alpha = Host(server.port, "alpha", "wait-login", "send:10000:beta:DUP", "pump:2500", "logout")
            self.finish(alpha, beta)
            self.assertEqual([m["body"] for m in beta.received(10000)], ["DUP"])
            seq = [e for e in server.events("relay", conn="alpha") if e["type"] == 10000][0]["seq"]
            acks = [e for e in server.events("recv", conn="beta", type=3) if e["data"] == [str(seq)]]
            self.assertEqual(len(acks), 2)

    def test_copies_held_back_past_every_time_out_are_delivered_once(self):
        # The first send and the first resend are held back 16 s: the second resend arrives
        # first, the two held-back copies long after its acknowledgement's hold time.
        script = {"faults": [{"match": {"dir": "to_client", "type": 10000, "conn": "beta", "data_contains": "LATE"},
                              "action": "delay", "ms": 16000, "count": 2}]}
        with ServerProcess(script=script) as server:
            beta = self.start_beta(server, "expect:10000:1:20000", "pump:21000", "logout")
            alpha = Host(server.port, "alpha", "wait-login", "send:10000:beta:LATE", "pump:6000", "logout")
            self.finish(alpha, beta)
            self.assertEqual(beta.proc.returncode, 0, beta.lines)
            self.assertEqual([(m["body"], m["retries"]) for m in beta.received(10000)], [("LATE", 2)])
            relays = [e for e in server.events("relay", conn="alpha") if e["type"] == 10000]
            self.assertEqual(len(relays), 3, relays)
            # Every copy that arrived was acknowledged, the held-back ones too.
            acks = [e for e in server.events("recv", conn="beta", type=3) if e["data"] == [str(relays[0]["seq"])]]
            self.assertEqual(len(acks), 3, acks)

    def test_unreachable_server_gives_the_failure_notice(self):
        port = free_port()
        host = Host(port, "lonely", "expect:4:1:15000")
        host.finish()
        self.assertEqual(host.proc.returncode, 0, host.lines)
        notice = host.received(4)
        self.assertEqual(len(notice), 1)
        self.assertTrue(7000 <= notice[0]["t"] <= 10000, notice)
        self.assertIn("ALIAS=lonely", notice[0]["body"])
        self.assertTrue(notice[0]["body"].endswith("|\x19"), notice[0]["body"])

    def test_size_limits(self):
        script = {"faults": [{"match": {"dir": "to_client", "type": 10000, "conn": "beta", "data_contains": "FLOOD"},
                              "action": "flood"}]}
        with ServerProcess(script=script) as server:
            beta = self.start_beta(server, "expect:10000:1:20000", "pump:4000")
            alpha = Host(server.port, "alpha", "wait-login", "send-size:10000:beta:8191", "send-size:10000:beta:8192",
                         "pump:1500", "send:10000:beta:FLOOD", "pump:1500", "logout")
            self.finish(alpha, beta)
            self.assertEqual([ok for _, ok in alpha.sends()], [True, False, True])
            big = beta.received(10000)
            self.assertEqual([m["size"] for m in big], [8191 + 2 + 103])
            # A stream without an end character past the cap ends the connection at once, long
            # before beta ends.
            flood = server.events("send", conn="beta", fault="flood")
            closed = server.events("closed", conn="beta")
            self.assertTrue(flood and closed)
            self.assertLess(closed[0]["t"] - flood[0]["t"], 2000)

    def test_message_split_across_reads_arrives_once(self):
        script = {"faults": [{"match": {"dir": "to_client", "type": 10000, "conn": "beta", "data_contains": "SPLIT"},
                              "action": "split", "ms": 400}]}
        with ServerProcess(script=script) as server:
            beta = self.start_beta(server, "expect:10000:1:20000", "pump:2000", "logout")
            alpha = Host(server.port, "alpha", "wait-login", "send:10000:beta:SPLIT\\nsecond line", "pump:3000",
                         "logout")
            self.finish(alpha, beta)
            self.assertEqual([m["body"] for m in beta.received(10000)], ["SPLIT|second line"])
            self.assertTrue(server.events("send", conn="beta", fault="split"))
            # Joined on arrival: what beta took is the first send, not a resend.
            self.assertEqual([m["retries"] for m in beta.received(10000)], [0])

    def test_sends_from_several_threads_reach_a_plain_reader_whole(self):
        # Four threads send at once, as the deployment and the task runs of the service do, while
        # the window thread acknowledges the peer's own messages.
        peer = StrictPeer(flood=2000, expect=1200)
        peer.start()
        host = Host(peer.port, "alpha", "wait-login", "send-threads:4:300:entserv:" + THREADED_TEXT % "alpha",
                    "expect:10000:2001:240000", "logout", timeout=300).finish()
        peer.join(30)
        self.assertEqual(peer.bad, [])
        self.assertEqual(host.proc.returncode, 0, host.lines[-5:])
        self.assertTrue([line for line in host.lines if line.startswith("SEND") and "sent=1200" in line], host.lines[-5:])
        self.assertEqual(len(peer.numbers), 1200)
        self.assertEqual(len(host.received(10000)), 2001)
        self.assertGreaterEqual(peer.acks, 2001)

    def test_sends_from_several_threads_reach_the_test_server_whole(self):
        # Two hosts send to each other from four threads each; each says DONE once it has every
        # message of the other, and ends once it has the other's DONE as well.
        with ServerProcess() as server:
            def host(alias, other):
                return Host(server.port, alias, "wait-login", "pump:500",
                            "send-threads:4:300:%s:%s" % (other, THREADED_TEXT % alias), "expect:10000:1200:240000",
                            "send:10000:%s:DONE" % other, "expect:10000:1201:240000", "logout", timeout=300)
            beta = host("beta", "alpha")
            server.wait_for("login", asked="beta", timeout=60)
            alpha = host("alpha", "beta")
            self.finish(alpha, beta)
            self.assertEqual(server.events("bad"), [])
            for h in (alpha, beta):
                self.assertEqual(h.proc.returncode, 0, h.lines[-5:])
                got = numbers(m["body"] for m in h.received(10000))
                self.assertEqual(len(got), 1200)
                self.assertEqual(len(set(got)), 1200)

    def test_a_message_sent_from_another_thread_is_resent_when_lost(self):
        # Sent once the log-on's acknowledgements have left the outgoing list (the resend timer
        # then stops), from a thread that does not own the connection's window.
        script = {"faults": [{"match": {"dir": "from_client", "type": 10000, "data_contains": "IDMESSAGE=12"},
                              "action": "drop", "count": 1}]}
        with ServerProcess(script=script) as server:
            alpha = Host(server.port, "alpha", "wait-login", "pump:8000",
                         "send-threads:1:1:entserv:IDMESSAGE=12\\nUSERNAME=u\\nVERSION=4.2", "expect:10000:1:20000",
                         "logout").finish()
            self.assertEqual(alpha.proc.returncode, 0, alpha.lines)
            # The first copy was lost, the first resend came (a slow machine may send more).
            self.assertEqual([e["retries"] for e in server.events("recv", conn="alpha", type=10000)][:2], [0, 1])

    def test_trace_file_is_switched_at_run_time_and_hides_passwords(self):
        folder = tempfile.mkdtemp(prefix="kvtrace-")
        try:
            host = os.path.join(folder, "kvhost.exe")
            shutil.copy(HOST, host)
            shutil.copy(DLL, os.path.join(folder, "Kelvash.dll"))
            log = os.path.join(folder, "zes.log")
            key = r"HKLM\Software\Velisk\Zentrova\SDB"
            subprocess.run([wine_loader(), "reg", "delete", key, "/v", "Traces", "/f"], capture_output=True)
            with ServerProcess() as server:
                Host(server.port, "quiet", "wait-login", "logout", host=host).finish()
                self.assertFalse(os.path.exists(log))
                subprocess.run([wine_loader(), "reg", "add", key, "/v", "Traces", "/t", "REG_DWORD", "/d", "1", "/f"],
                               capture_output=True, check=True)
                try:
                    request = "IDMESSAGE=5\\nUSERNAME=u\\nVERSION=4.2\\nCLIENT=c\\nPASSWD=hunter2"
                    traced = Host(server.port, "tracer", "wait-login", "send:10000:entserv:" + request,
                                  "expect:10000:1:10000", "logout", host=host).finish()
                finally:
                    subprocess.run([wine_loader(), "reg", "delete", key, "/v", "Traces", "/f"], capture_output=True)
            self.assertEqual(traced.proc.returncode, 0, traced.lines)
            with open(log, encoding="latin-1") as f:
                text = f.read()
            for expected in ("RIPCLogin", "START MUTEX", "MUTEX ENDS", "the received message:", "*******rSeqNo:",
                             "PASSWD=*****"):
                self.assertIn(expected, text)
            self.assertNotIn("hunter2", text)
            self.assertNotIn("DISPLAYNAME=kvhost tracer", text)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_export_names(self):
        out = subprocess.run([OBJDUMP, "-p", DLL], capture_output=True, text=True, check=True).stdout
        table = out.split("[Ordinal/Name Pointer] Table", 1)[1]
        names = re.findall(r"\[\s*\d+\]\s+(\S+)", table.split("\n\n", 1)[0])
        self.assertEqual(sorted(names), EXPORTS)


if __name__ == "__main__":
    unittest.main()
