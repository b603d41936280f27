"""Starts the test enterprise server for a test and stops it on every path out."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# How long a test waits for the server to start, to take a connection or to show an event: each
# wait ends as soon as what it waits for is there, and a crowded machine is slow.
START_WAIT = 60


class ServerProcess:
    """with ServerProcess(script={...}) as server: server.port, server.transcript()"""

    def __init__(self, script=None, lifetime=900):
        self.script, self.lifetime = script or {}, lifetime
        self.proc, self.port = None, None

    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="entserver-")
        d = self.dir.name
        self.port_file = os.path.join(d, "port")
        self.transcript_file = os.path.join(d, "transcript.jsonl")
        script_file = os.path.join(d, "script.json")
        self.stderr = open(os.path.join(d, "stderr"), "w+b")
        with open(script_file, "w", encoding="utf-8") as f:
            json.dump(self.script, f)
        self.proc = subprocess.Popen(
            [PYTHON, os.path.join(HERE, "entserver.py"), "--port", "0", "--port-file", self.port_file,
             "--transcript", self.transcript_file, "--script", script_file, "--stop-on-eof",
             "--lifetime", str(self.lifetime)],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=self.stderr)
        try:
            # Python's start alone has taken over 10 s on a machine crowded with other builds.
            deadline = time.monotonic() + START_WAIT
            while not os.path.exists(self.port_file):
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.stderr.seek(0)
                    raise RuntimeError("the test server did not start: " + self.stderr.read().decode(errors="replace"))
                time.sleep(0.02)
            with open(self.port_file) as f:
                self.port = int(f.read())
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        self.dir.cleanup()
        return False

    def stop(self):
        if self.proc is None:
            return
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.stderr.close()
        self.proc = None

    def transcript(self):
        events = []
        if os.path.exists(self.transcript_file):
            with open(self.transcript_file, encoding="utf-8") as f:
                for line in f:
                    if line.strip():
                        events.append(json.loads(line))
        return events

    def events(self, ev, **match):
        return [e for e in self.transcript() if e["ev"] == ev and all(e.get(k) == v for k, v in match.items())]

    def wait_for(self, ev, count=1, timeout=START_WAIT, **match):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.events(ev, **match)
            if len(found) >= count:
                return found
            time.sleep(0.05)
        raise AssertionError("no %d %s events matching %s in the transcript" % (count, ev, match))


def connect(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=START_WAIT)
    sock.settimeout(5)
    return sock
