#!/usr/bin/python3
"""Real mail and FTP servers on 127.0.0.1 for the tests of the internet kit and the network steps.

Starts an FTP server (pyftpdlib, user "zv" with password "secret", home ROOT/ftp), an SMTP server
(aiosmtpd, every mail stored in the maildir ROOT/maildir/new and as ROOT/mail/N.eml), a POP3 server
(dovecot on that maildir, user "zv" with password "secret"), a server that stalls in the middle of
every download whose name begins with "stall", and one that accepts connections and never answers.
Prints one line "READY ftp=P smtp=P pop=P stall=P silent=P refused=P" and then runs until its
standard input closes or it gets SIGTERM; everything it started ends with it.

Run as root, dovecot reads its passwords as the user dovecot and serves the mailbox as nobody,
who may not pass through ROOT's parents (a clone in root's home folder, mode 0700). So what they
use lives in a private folder of the temporary folder (ROOT/maildir is a link to the mailbox
there), which goes when the servers end.
"""
import argparse
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_ftp(root, stall, pace=0.0):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.ioloop import IOLoop
    from pyftpdlib.servers import ThreadedFTPServer

    release = threading.Event()

    class StallingFile:
        """Gives the first 64 KiB of the file, then nothing until the test ends."""

        def __init__(self, f):
            self._f = f
            self._given = 0
            self.name = f.name
            self.closed = False

        def read(self, n=-1):
            if self._given >= 65536:
                release.wait(120)
                return b""
            data = self._f.read(min(n if n > 0 else 65536, 65536 - self._given))
            self._given += len(data)
            return data

        def close(self):
            self.closed = True
            self._f.close()

        def __getattr__(self, name):
            return getattr(self._f, name)

    class StallingFS(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            if stall and "r" in mode and os.path.basename(filename).startswith("stall"):
                return StallingFile(f)
            return f

    auth = DummyAuthorizer()
    home = os.path.join(root, "ftp")
    os.makedirs(home, exist_ok=True)
    # Names a Windows client cannot make: one with a backslash, two that differ only in case,
    # three that differ only in the dots and blanks Windows drops at the end, a device name,
    # names Windows stores as those of a download's part files, two more of one name in a folder
    # where a test adds thousands, and the names of a task list and its backup in every spelling.
    for folder, name, data in (("odd", "a\\b.txt", b"backslash"), ("clash", "A.txt", b"upper"),
                               ("clash", "a.txt", b"lower"), ("merge", "dup.txt", b"plain"),
                               ("merge", "dup.txt.", b"dot"), ("merge", "dup.txt ", b"blank"),
                               ("devices", "NUL.txt", b"null device"), ("devices", "fine.txt", b"fine"),
                               ("partnames", "a.~zv12345678.zvpart.", b"dot"),
                               ("partnames", "b.~zv12345678.zvpart ", b"blank"),
                               ("partnames", "~zv1234abcd.zvpart.", b"short"),
                               ("many", "ZZ-LAST.TXT", b"upper"), ("many", "zz-last.txt", b"lower"),
                               ("listnames", "TASKS.ZVD", b"server list"), ("listnames", "~TASKS.ZVD", b"server"),
                               ("listnames", "TASKS.ZVD.zvtmp", b"staged"), ("listnames", "~TASKS.ZVD.zvlink", b"link"),
                               ("listnames", "TASKS.ZVD.~zv12345678.zvtmp", b"tagged"),
                               ("listnames", "ok.txt", b"the server's ok.txt"),
                               ("listspelt", "tasks.zvd.", b"dot"), ("listspelt", "~Tasks.Zvd ", b"blank"),
                               ("listspelt", "fine.txt", b"the server's fine.txt")):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
        with open(os.path.join(home, folder, name), "wb") as f:
            f.write(data)
    if stall:
        with open(os.path.join(home, "stall.bin"), "wb") as f:
            f.write(os.urandom(1 << 20))
    auth.add_user("zv", "secret", home, perm="elradfmwMT")
    handler = type("Handler", (FTPHandler,), {})
    if pace:
        # Answers TYPE only after a pause: a test changes the client's local folders meanwhile,
        # after its check and before it makes anything.
        def paced_type(self, line, _type=FTPHandler.ftp_TYPE):
            time.sleep(pace)
            return _type(self, line)

        handler.ftp_TYPE = paced_type
    handler.authorizer = auth
    handler.abstracted_fs = StallingFS
    handler.banner = "Test FTP server ready."
    handler.passive_ports = None
    handler.permit_foreign_addresses = False
    handler.timeout = 300
    handler.auth_failed_timeout = 0.1
    handler.use_sendfile = False  # every download goes through the file object (the stall needs it)
    # Each server its own loop: two servers on the shared default loop disturb each other.
    server = ThreadedFTPServer(("127.0.0.1", 0), handler, ioloop=IOLoop())
    server.max_cons = 64
    port = server.address[1]
    threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.5}, daemon=True).start()
    return server, port, release


def others_can_pass(path):
    """Whether users other than the owners may pass through every folder down to path."""
    path = os.path.realpath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def make_private_folder(root):
    """The folder for what dovecot's processes under other users read and write: a short one (its
    Unix sockets' paths may not pass 108 bytes) in the temporary folder, or in /tmp where those
    users cannot pass through the temporary folder. Others may pass through it, not list it. The
    mailbox lives there, ROOT/maildir links to it. Returns the folder and what removes it all."""
    place = tempfile.gettempdir()
    if os.getuid() == 0 and not others_can_pass(place):
        place = "/tmp"
    private = tempfile.mkdtemp(prefix="zvservers-%d-" % os.getpid(), dir=place)
    maildir = os.path.join(private, "maildir")
    link = os.path.join(root, "maildir")

    def remove():
        shutil.rmtree(private, ignore_errors=True)
        if os.path.islink(link):
            os.remove(link)

    try:
        os.chmod(private, 0o711)
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(maildir, sub))
        if os.path.islink(link):
            os.remove(link)
        elif os.path.lexists(link):
            shutil.rmtree(link)
        os.symlink(maildir, link)
    except BaseException:
        remove()
        raise
    return private, remove


def start_smtp(root, maildir):
    from aiosmtpd.controller import Controller

    mails = os.path.join(root, "mail")
    os.makedirs(mails, exist_ok=True)
    counter = [0]

    class Store:
        async def handle_DATA(self, server, session, envelope):
            counter[0] += 1
            n = counter[0]
            data = envelope.original_content
            with open(os.path.join(mails, "%d.eml" % n), "wb") as f:
                f.write(data)
            with open(os.path.join(mails, "%d.rcpt" % n), "w") as f:
                f.write("\n".join([envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
            tmp = os.path.join(maildir, "tmp", "%d.%d.test" % (time.time_ns(), n))
            with open(tmp, "wb") as f:
                f.write(data)
            os.chown(tmp, *mail_owner())
            os.rename(tmp, os.path.join(maildir, "new", os.path.basename(tmp)))
            return "250 Message accepted for delivery"

    port = free_port()
    controller = Controller(Store(), hostname="127.0.0.1", port=port)
    controller.start()
    return controller, port


def start_pop(root, private):
    """Dovecot on the private folder's mailbox; its own log stays in ROOT/dovecot (the log
    process runs as root)."""
    maildir = os.path.join(private, "maildir")
    run = os.path.join(root, "dovecot")
    os.makedirs(run, exist_ok=True)
    own = os.path.join(private, "dovecot")  # its sockets, state and passwords
    os.mkdir(own, 0o711)
    port = free_port()
    users = os.path.join(own, "users")
    me, group = mail_owner()
    for sub in ("", "new", "cur", "tmp"):
        os.chown(os.path.join(maildir, sub), me, group)
    with open(users, "w") as f:
        f.write("zv:{PLAIN}secret:%d:%d::%s::\n" % (me, group, maildir))
    os.chmod(users, 0o644)
    conf = os.path.join(run, "dovecot.conf")
    # Run as any other user, dovecot cannot hand its processes and their folders to its own
    # users (dovenull, dovecot) nor shut its login process in a chroot: they all run as that user.
    as_user = ""
    if os.getuid() != 0:
        import grp
        import pwd
        name = pwd.getpwuid(os.getuid()).pw_name
        as_user = (f"default_login_user = {name}\ndefault_internal_user = {name}\n"
                   f"default_internal_group = {grp.getgrgid(os.getgid()).gr_name}\n"
                   "service pop3-login {\n  chroot =\n}\n")
    with open(conf, "w") as f:
        f.write(
            as_user
            + f"""protocols = pop3
listen = 127.0.0.1
base_dir = {own}/base
state_dir = {own}/state
log_path = {run}/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
mail_location = maildir:{maildir}
passdb {{
  driver = passwd-file
  args = {users}
}}
userdb {{
  driver = passwd-file
  args = {users}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
}}
service anvil {{
  chroot =
}}
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
}}
"""
        )
    process = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", conf], stdin=subprocess.DEVNULL)

    def stop():
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    # Its login process takes connections at once but greets only when the authentication
    # process has answered it: a second here, over 15 when the whole machine crawls under other
    # builds (seen with every process ten times slower than usual). One connection waits for the
    # greeting for as long as the start may take.
    started = time.time()
    deadline = started + 90
    while time.time() < deadline and process.poll() is None:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.settimeout(max(deadline - time.time(), 0.1))
                if s.recv(100).startswith(b"+OK"):
                    return stop, port
        except OSError:
            time.sleep(0.1)
    state = subprocess.run(["ps", "-o", "pid,user,stat,etime,time,args", "--ppid", str(process.pid)],
                           capture_output=True, text=True).stdout
    process.kill()
    process.wait()
    log = os.path.join(run, "dovecot.log")
    sys.stderr.write(open(log).read() if os.path.exists(log) else "")
    sys.stderr.write("dovecot's processes after %.0f s:\n%s" % (time.time() - started, state))
    raise RuntimeError("dovecot did not start")


def mail_owner():
    """Dovecot gives no mail access as root: run as root, the mailbox belongs to nobody."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    import pwd
    nobody = pwd.getpwnam("nobody")
    return nobody.pw_uid, nobody.pw_gid


def start_silent():
    """Accepts connections and never answers."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    held = []

    def accept():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            held.append(conn)

    threading.Thread(target=accept, daemon=True).start()
    return listener, listener.getsockname()[1]


def main():
    import logging
    logging.basicConfig(level=logging.WARNING)
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--no-pop", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    os.makedirs(root, exist_ok=True)
    stops = []
    try:
        private, remove_private = make_private_folder(root)
        stops.append(remove_private)
        ftp, ftp_port, release = start_ftp(root, stall=False)
        stops.append(ftp.close_all)
        stall_root = os.path.join(root, "stall")
        stall, stall_port, stall_release = start_ftp(stall_root, stall=True)
        # (stops run last first) A stalled download ends before its server closes, which would
        # wait for it.
        stops.append(stall.close_all)
        stops.append(stall_release.set)
        pace, pace_port, _ = start_ftp(os.path.join(root, "pace"), stall=False, pace=1.5)
        stops.append(pace.close_all)
        smtp, smtp_port = start_smtp(root, os.path.join(private, "maildir"))
        stops.append(smtp.stop)
        pop_port = 0
        if not args.no_pop:
            stop_pop, pop_port = start_pop(root, private)
            stops.append(stop_pop)
        silent, silent_port = start_silent()
        stops.append(silent.close)
        refused_port = free_port()  # nothing listens there
        print(
            "READY ftp=%d smtp=%d pop=%d stall=%d silent=%d refused=%d pace=%d"
            % (ftp_port, smtp_port, pop_port, stall_port, silent_port, refused_port, pace_port),
            flush=True,
        )
        signal.signal(signal.SIGTERM, lambda *_: sys.stdin.close())
        try:
            while sys.stdin.read(1):
                pass
        except (ValueError, OSError):
            pass
    finally:
        for stop in reversed(stops):
            try:
                stop()
            except Exception:
                pass
    os._exit(0)


if __name__ == "__main__":
    main()
