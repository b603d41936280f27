"""Tests of the test enterprise server with a client written here."""

import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import entserver  # noqa: E402
from entserver import Message  # noqa: E402
from serverproc import ServerProcess  # noqa: E402

# How long a client waits for an answer it expects (a log-on's, a relayed message): on a machine
# crowded with other builds the server answers late; each wait ends as soon as the answer is in.
ANSWER_WAIT = 60


class Client:
    """A plain client: sends messages, reads every message that arrives, acknowledges if asked."""

    def __init__(self, port, alias, ack=True, source="127.0.0.1"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=ANSWER_WAIT, source_address=(source, 0))
        self.sock.settimeout(5)
        self.alias, self.ack, self.seq, self.carry, self.got = alias, ack, 1, "", []
        self.send(1, "127.0.0.1", ["ALIAS=" + alias, "DISPLAYNAME=test", "TYPE=3", "CLIENTID=ID" + alias])

    def send(self, type_, client, data, ack=True):
        msg = Message(self.seq, client, type_, data, 1500, 0, ack)
        self.seq += 1
        self.sock.sendall(msg.encode())
        return msg.seq

    def pump(self, seconds=0.3, until=None):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if until and until():
                return True
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                return bool(until and until())
            pieces = (self.carry + data.decode("latin-1")).split("\x19")
            self.carry = pieces.pop()
            for p in pieces:
                msg = Message.decode(p)
                assert not isinstance(msg, str), msg
                self.got.append(msg)
                if self.ack and msg.type != 3:
                    self.send(3, msg.client, [str(msg.seq)], ack=False)
        return bool(until and until())

    def of_type(self, t):
        return [m for m in self.got if m.type == t]

    def close(self):
        self.sock.close()


class ServerTest(unittest.TestCase):
    def test_codec_matches_the_library_golden_vector(self):
        msg = Message(1, "entserv", 10000, ["IDMESSAGE=12", "USERNAME=bob", "VERSION=4.2"], 1500, 0, True,
                      43200000, 739000)
        header = msg.header()
        self.assertEqual(header[:4], "555B")
        self.assertEqual(header[90:], "0000000042")
        self.assertEqual(entserver.crc_field("0000100000"), "999A")
        back = Message.decode(msg.encode().decode("latin-1")[:-1])
        self.assertEqual(back.data, msg.data)
        self.assertIsInstance(Message.decode("x" * 120), str)

    def test_scripted_messages_follow_an_accepted_login(self):
        script = {"after_login": {"odd": [{"type": 11, "data": ["X=1"]}, {"type": 9}]}}
        with ServerProcess(script) as server:
            odd, plain = Client(server.port, "odd"), Client(server.port, "plain")
            self.assertTrue(odd.pump(ANSWER_WAIT, lambda: odd.of_type(9)))
            self.assertEqual([m.type for m in odd.got if m.type != 3], [7, 11, 9])
            self.assertEqual(odd.of_type(11)[0].data, ["X=1"])
            self.assertEqual(odd.of_type(9)[0].data, [])
            plain.pump(1)
            self.assertEqual([m.type for m in plain.got if m.type != 3], [7])

    def test_login_relay_and_end_to_end_acknowledgement(self):
        with ServerProcess() as server:
            a, b = Client(server.port, "alpha"), Client(server.port, "beta")
            self.assertTrue(a.pump(ANSWER_WAIT, lambda: a.of_type(7)))
            self.assertTrue(b.pump(ANSWER_WAIT, lambda: b.of_type(7)))
            self.assertIn("ALIAS=alpha", a.of_type(7)[0].data)
            self.assertIn("ACCEPTED=1", a.of_type(7)[0].data)
            seq = a.send(10000, "beta", ["HELLO", "FROM=alpha"])
            self.assertTrue(b.pump(ANSWER_WAIT, lambda: b.of_type(10000)))
            got = b.of_type(10000)[0]
            self.assertEqual((got.seq, got.client, got.data), (seq, "alpha", ["HELLO", "FROM=alpha"]))
            self.assertTrue(a.pump(ANSWER_WAIT, lambda: any(m.data == [str(seq)] for m in a.of_type(3))))
            acks = [m for m in a.of_type(3) if m.data == [str(seq)]]
            self.assertEqual(acks[0].client, "beta")
            a.close()
            b.close()

    def test_requests_are_answered_once_even_when_resent(self):
        with ServerProcess() as server:
            a = Client(server.port, "alpha")
            a.pump(ANSWER_WAIT, lambda: a.of_type(7))
            msg = Message(50, "entserv", 10000, ["IDMESSAGE=12", "USERNAME=u", "VERSION=4.2"], 1500, 0, True)
            a.sock.sendall(msg.encode())
            msg.retries = 1
            a.sock.sendall(msg.encode())
            a.pump(1.5)
            replies = [m for m in a.of_type(10000) if m.data[0] == "IDMESSAGE=12"]
            self.assertEqual(len(replies), 1)
            self.assertEqual(replies[0].data[1:3], ["RESULT=1", "ERRORCODE=0"])
            self.assertIn("IDalpha/alpha#logged on", replies[0].data)
            self.assertEqual(len([m for m in a.of_type(3) if m.data == ["50"]]), 2)
            a.close()

    def test_authorisation_checks_users_when_given(self):
        with ServerProcess(script={"users": {"bob": "pw"}}) as server:
            a = Client(server.port, "alpha")
            a.pump(ANSWER_WAIT, lambda: a.of_type(7))
            for password in ("pw", "wrong"):
                a.send(10000, "entserv", ["IDMESSAGE=5", "USERNAME=bob", "VERSION=4.2", "CLIENT=x",
                                          "PASSWD=" + password])
            a.pump(ANSWER_WAIT, lambda: len(a.of_type(10000)) >= 2)
            self.assertEqual([m.data[1:3] for m in a.of_type(10000)],
                             [["RESULT=1", "ERRORCODE=0"], ["RESULT=0", "ERRORCODE=105"]])
            # The transcript keeps no password.
            self.assertEqual([e["data"][-1] for e in server.events("recv", conn="alpha", type=10000)],
                             ["PASSWD=*****", "PASSWD=*****"])
            a.close()

    def test_a_deployment_is_refused_to_a_user_without_the_right_with_the_reason(self):
        script = {"deploy_refusals": {"viewer": {"code": 120, "text": "viewer may not deploy tasks"}}}
        with ServerProcess(script=script) as server:
            a = Client(server.port, "alpha")
            a.pump(ANSWER_WAIT, lambda: a.of_type(7))
            deploy = ["IDMESSAGE=6", "LSTEPS=1", "ALLSTEP", "LCLIENTS=1", "IDb"]
            # Before any user's log-on, and for another user, the deployment is authorised.
            a.send(10000, "entserv", deploy)
            a.send(10000, "entserv", ["IDMESSAGE=5", "USERNAME=viewer", "VERSION=4.2", "CLIENT=x", "PASSWD=p"])
            a.send(10000, "entserv", deploy)
            a.pump(ANSWER_WAIT, lambda: len(a.of_type(10000)) >= 3)
            self.assertEqual([m.data for m in a.of_type(10000) if m.data[0] == "IDMESSAGE=6"],
                             [["IDMESSAGE=6", "RESULT=1", "ERRORCODE=0"],
                              ["IDMESSAGE=6", "RESULT=0", "ERRORCODE=120", "ERRORTEXT=viewer may not deploy tasks"]])
            a.close()

    def test_unacknowledged_own_messages_are_resent_then_given_up(self):
        with ServerProcess() as server:
            a = Client(server.port, "alpha", ack=False)
            a.pump(8.5)
            answers = a.of_type(7)
            self.assertEqual([m.retries for m in answers], [0, 1, 2, 3, 4])
            server.wait_for("failed", conn="alpha")
            a.close()

    def test_faults_duplicate_split_corrupt_and_drop(self):
        script = {"faults": [
            {"match": {"dir": "to_client", "type": 10000, "data_contains": "DUP"}, "action": "duplicate"},
            {"match": {"dir": "to_client", "type": 10000, "data_contains": "SPLIT"}, "action": "split", "ms": 300},
            {"match": {"dir": "to_client", "type": 10000, "data_contains": "BAD"}, "action": "corrupt"},
            {"match": {"dir": "from_client", "type": 10000, "data_contains": "LOST"}, "action": "drop"},
        ]}
        with ServerProcess(script=script) as server:
            a, b = Client(server.port, "alpha"), Client(server.port, "beta")
            a.pump(ANSWER_WAIT, lambda: a.of_type(7))
            b.pump(ANSWER_WAIT, lambda: b.of_type(7))
            for word in ("DUP", "SPLIT", "LOST"):
                a.send(10000, "beta", [word])
            b.pump(1.5)
            self.assertEqual([m.data[0] for m in b.of_type(10000)], ["DUP", "DUP", "SPLIT"])
            self.assertTrue(server.events("send", conn="beta", fault="split"))
            b.sock.settimeout(2)
            a.send(10000, "beta", ["BAD"])
            b.carry = ""
            data = b.sock.recv(65536).decode("latin-1")
            self.assertTrue(data.startswith("0000"))
            self.assertTrue(server.events("recv", conn="alpha", fault="drop"))
            a.close()
            b.close()

    def test_a_fault_can_be_kept_to_one_log_on_of_an_alias(self):
        script = {"faults": [{"match": {"conn": "alpha", "logon": 1, "client": "entserv",
                                        "data_contains": "IDMESSAGE=12"}, "action": "drop", "count": 10}]}
        with ServerProcess(script=script) as server:
            for logon, answered in ((1, False), (2, True)):
                a = Client(server.port, "alpha")
                a.pump(ANSWER_WAIT, lambda: a.of_type(7))
                a.send(10000, "entserv", ["IDMESSAGE=12", "USERNAME=bob", "VERSION=4.2"])
                a.pump(ANSWER_WAIT if answered else 1.0, lambda: a.of_type(10000))
                self.assertEqual(bool(a.of_type(10000)), answered, "log-on %d" % logon)
                a.send(2, "entserv", [])
                a.pump(0.5)
                a.close()

    def test_overlong_stream_closes_the_connection_and_garbage_is_logged(self):
        with ServerProcess() as server:
            s = socket.create_connection(("127.0.0.1", server.port))
            s.sendall(b"garbage\x19")
            server.wait_for("bad")
            s.sendall(b"y" * (entserver.RECEIVE_CAP + 10))
            server.wait_for("closed", reason="no end character within the receive cap")
            s.close()

    def test_unknown_alias_is_not_acknowledged(self):
        with ServerProcess() as server:
            a = Client(server.port, "alpha")
            a.pump(ANSWER_WAIT, lambda: a.of_type(7))
            seq = a.send(10000, "nobody", ["x"])
            a.pump(0.5)
            self.assertFalse([m for m in a.of_type(3) if m.data == [str(seq)]])
            server.wait_for("undeliverable", client="nobody")
            a.close()

    def test_connection_list_and_shutdown_notice(self):
        with ServerProcess(script={"at_start": [{"do": "shutdown", "reconnect": False, "ms": 2500}]}) as server:
            # Generous waits, each ended by what it waits for: a loaded machine is slow to answer.
            a = Client(server.port, "alpha")
            a.pump(ANSWER_WAIT, lambda: a.of_type(7))
            a.send(8, "", [])
            a.pump(ANSWER_WAIT, lambda: a.of_type(8))
            self.assertEqual(a.of_type(8)[0].data, ["NAME=alpha", "ADDRESS=127.0.0.1", "CLIENTID=IDalpha"])
            self.assertTrue(a.pump(ANSWER_WAIT, lambda: a.of_type(2)))
            self.assertEqual(a.of_type(2)[0].data, ["RECONNECT=0"])
            a.close()

    def test_a_control_message_runs_its_scripted_action(self):
        controls = {"TESTSHUTDOWN": {"do": "shutdown", "reconnect": False}}
        with ServerProcess(script={"controls": controls}) as server:
            a, b = Client(server.port, "alpha"), Client(server.port, "beta")
            for client in (a, b):
                client.pump(ANSWER_WAIT, lambda client=client: client.of_type(7))
            self.assertFalse(a.of_type(2))
            b.send(10000, "entserv", ["TESTSHUTDOWN"])
            for client in (a, b):
                self.assertTrue(client.pump(ANSWER_WAIT, lambda client=client: client.of_type(2)))
                self.assertEqual(client.of_type(2)[0].data, ["RECONNECT=0"])
                client.close()

    def test_the_connection_list_names_each_client_by_its_own_address(self):
        with ServerProcess() as server:
            a, b = Client(server.port, "alpha", source="127.0.0.7"), Client(server.port, "beta", source="127.0.0.8")
            for client in (a, b):
                client.pump(ANSWER_WAIT, lambda client=client: client.of_type(7))
            a.send(8, "", [])
            a.pump(ANSWER_WAIT, lambda: a.of_type(8))
            self.assertEqual(a.of_type(8)[0].data, ["NAME=alpha", "ADDRESS=127.0.0.7", "CLIENTID=IDalpha",
                                                    "NAME=beta", "ADDRESS=127.0.0.8", "CLIENTID=IDbeta"])
            for client in (a, b):
                client.close()

    def test_refused_alias_and_taken_alias(self):
        with ServerProcess(script={"refuse_aliases": ["banned"]}) as server:
            a, b, c = Client(server.port, "banned"), Client(server.port, "same"), Client(server.port, "same")
            for client in (a, b, c):
                client.pump(ANSWER_WAIT, lambda client=client: client.of_type(7))
            self.assertIn("ACCEPTED=0", a.of_type(7)[0].data)
            self.assertIn("ALIAS=same", b.of_type(7)[0].data)
            self.assertIn("ALIAS=same_2", c.of_type(7)[0].data)
            for client in (a, b, c):
                client.close()

    def test_aliases_that_do_not_fill_the_client_field_exactly_are_refused(self):
        with ServerProcess() as server:
            boss = Client(server.port, "Boss")
            self.assertTrue(boss.pump(ANSWER_WAIT, lambda: boss.of_type(7)))
            self.assertIn("ACCEPTED=1", boss.of_type(7)[0].data)
            refused = {
                "Boss ": "The alias begins or ends with a blank",
                " Boss": "The alias begins or ends with a blank",
                "Boss" + " " * 28 + "Z": "The alias is longer than 32 characters",
                "Bo\tss": "The alias holds a control character",
                "boss": "The alias differs from the logged-on alias Boss only in case or blanks",
                "B oss": "The alias differs from the logged-on alias Boss only in case or blanks",
                "entserv": "The alias is the server's own name",
                "Ent Serv": "The alias is the server's own name",
                "": "The alias is empty",
            }
            for asked, comment in refused.items():
                c = Client(server.port, asked)
                self.assertTrue(c.pump(ANSWER_WAIT, lambda: c.of_type(7)), repr(asked))
                self.assertEqual(c.of_type(7)[0].data[1:], ["ACCEPTED=0", "COMMENT=" + comment], repr(asked))
                # Refused, it relays nothing in anyone's name.
                c.send(10000, "Boss", ["PUSHTASK", "FROM=Boss"])
                c.pump(0.5)
                c.close()
            boss.pump(0.5)
            self.assertEqual([m for m in boss.got if m.type == 10000], [])

            # A name as long as the field is whole in the header of what the server relays; a
            # taken one gets a number that still fits.
            longest = "L" * 32
            a, b = Client(server.port, longest), Client(server.port, longest)
            for c in (a, b):
                self.assertTrue(c.pump(ANSWER_WAIT, lambda c=c: c.of_type(7)))
            self.assertIn("ALIAS=" + longest, a.of_type(7)[0].data)
            self.assertIn("ALIAS=" + "L" * 30 + "_2", b.of_type(7)[0].data)
            b.send(10000, longest, ["MACHINEINFO", "FROM=" + "L" * 30 + "_2"])
            self.assertTrue(a.pump(ANSWER_WAIT, lambda: [m for m in a.got if m.type == 10000]))
            self.assertEqual([m.client for m in a.got if m.type == 10000], ["L" * 30 + "_2"])
            for c in (boss, a, b):
                c.close()

    def test_server_stops_when_its_input_ends(self):
        server = ServerProcess()
        server.__enter__()
        proc = server.proc
        server.__exit__(None, None, None)
        self.assertIsNotNone(proc.returncode)
        self.assertEqual(proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
