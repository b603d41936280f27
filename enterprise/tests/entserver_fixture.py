#!/usr/bin/python3
"""Starts the test enterprise server for the enterprise client's Windows tests, and stops it.

    entserver_fixture.py start <folder> <script.json>   port in <folder>/port, transcript beside it
    entserver_fixture.py stop <folder>

The server runs in a session of its own with its output in files, so the starting test ends at
once; it stops itself after its lifetime when no stop comes.
"""

import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "kelvash", "testserver", "entserver.py")


def stop(folder):
    pid_file = os.path.join(folder, "pid")
    if not os.path.exists(pid_file):
        return 0
    with open(pid_file) as f:
        pid = int(f.read())
    os.remove(pid_file)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return 0
    for _ in range(50):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return 0
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)
    return 0


def start(folder, script):
    stop(folder)
    os.makedirs(folder, exist_ok=True)
    port_file = os.path.join(folder, "port")
    for name in ("port", "transcript.jsonl"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    with open(os.path.join(folder, "stderr"), "wb") as err:
        proc = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", "--port-file", port_file, "--transcript",
             os.path.join(folder, "transcript.jsonl"), "--script", script, "--lifetime", "900"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
    with open(os.path.join(folder, "pid"), "w") as f:
        f.write(str(proc.pid))
    # A minute: Python's start alone has taken over 10 s on a machine crowded with other builds.
    deadline = time.monotonic() + 60
    while not os.path.exists(port_file):
        if proc.poll() is not None or time.monotonic() > deadline:
            with open(os.path.join(folder, "stderr")) as f:
                sys.stderr.write("the test server did not start: " + f.read())
            stop(folder)
            return 1
        time.sleep(0.05)
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "start":
        return start(argv[2], argv[3] if len(argv) > 3 else os.path.join(HERE, "data", "entserver_script.json"))
    if len(argv) >= 3 and argv[1] == "stop":
        return stop(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
