"""A braille display of our own for the Python end-to-end tests, as the C++
tests' brailletestdisplay: a private BRLTTY with its virtual display driver
connects to a Unix socket we listen on, and we play the display at the other
end of its text protocol. Clients reach that BRLTTY through BRLAPI_HOST; a
user's own BRLTTY is never touched."""
import os
import socket
import subprocess
import threading
import time

BRLAPI_DIR = "/var/lib/BrlAPI/"


def _unquote(text):
    """A quoted protocol string: \\\\, \\" and \\Xhh escape bytes."""
    start = text.find('"')
    if start < 0:
        return ""
    out = bytearray()
    raw = text.encode("utf-8")
    i = raw.find(b'"') + 1
    while i < len(raw):
        c = raw[i]
        if c == ord('"'):
            break
        if c == ord("\\") and i + 1 < len(raw):
            e = raw[i + 1]
            if e in (ord("X"), ord("x")) and i + 3 < len(raw):
                out.append(int(raw[i + 2:i + 4], 16))
                i += 4
                continue
            out.append(e)
            i += 2
            continue
        out.append(c)
        i += 1
    return out.decode("utf-8", errors="replace")


class BrailleTestDisplay:
    """Listens in folder; start() runs BRLTTY; the latest text shown is
    visual(), its cells' dots braille(); send() presses a display key."""

    def __init__(self, folder, cells=40):
        self.folder = folder
        self.cells = cells
        os.makedirs(folder, exist_ok=True)
        self.number = next(n for n in (100 + (os.getpid() + i) % 5000 for i in range(5000))
                           if not os.path.exists(BRLAPI_DIR + str(n))
                           and not os.path.exists(BRLAPI_DIR + "." + str(n)))
        self.host = ":%d" % self.number
        path = os.path.join(folder, "display.sock")
        if os.path.exists(path):
            os.unlink(path)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(4)
        self.path = path
        self.proc = None
        self.conn = None
        self.cond = threading.Condition()
        self.text = None
        self.dots = []
        self.history = []  # every text shown, in order
        self.log = os.path.join(folder, "brltty.log")
        threading.Thread(target=self._serve, daemon=True).start()

    def start(self):
        data = os.path.join(self.folder, "brltty")
        os.makedirs(data, exist_ok=True)
        out = open(os.path.join(self.folder, "brltty.out"), "ab")
        self.proc = subprocess.Popen(
            ["brltty", "-n", "-q", "-b", "vr", "-d", "client:" + self.path, "-x", "no", "-s", "no",
             "-t", "cs", "-A", "auth=none,host=" + self.host, "-U", data, "-W", data,
             "-l", "info", "-L", self.log, "-f", "/dev/null"],
            stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        if not self.waitfor(lambda text, dots: text is not None, 10, "BRLTTY's first line"):
            raise RuntimeError("BRLTTY did not show its first line; see " + self.log)
        end = time.monotonic() + 10
        while not os.path.exists(BRLAPI_DIR + str(self.number)):
            if time.monotonic() > end:
                raise RuntimeError("BRLTTY did not open its BrlAPI socket; see " + self.log)
            time.sleep(0.05)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for name in (str(self.number), "." + str(self.number)):
            try:
                os.unlink(BRLAPI_DIR + name)
            except OSError:
                pass

    def send(self, command):
        """A command line of the protocol ("lnup", "fwinrt", "route 3");
        each goes alone, since the driver takes one line at a time."""
        with self.cond:
            conn = self.conn
        if conn is not None:
            conn.sendall((command + "\n").encode())
            time.sleep(0.05)  # one line per read of the driver, not a wait for a result
            conn.sendall(b"\n")

    def visual(self):
        """The text shown, without the padding blanks."""
        with self.cond:
            return (self.text or "").rstrip(" ")

    def cursorcell(self):
        with self.cond:
            return next((i for i, d in enumerate(self.dots) if d & 0xC0 == 0xC0), -1)

    def waitfor(self, want, seconds, what):
        """Waits until want(text, dots) holds, at most seconds; False then."""
        end = time.monotonic() + seconds
        with self.cond:
            while not want(self.text, self.dots):
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(left)
            return True

    def waitshows(self, text, seconds, what=None):
        """Waits until the display shows text (its blanks at the end aside);
        raises naming what it waited for and what it saw."""
        if not self.waitfor(lambda t, d: t is not None and t.rstrip(" ") == text, seconds, what):
            raise AssertionError("timed out after %d s waiting for the display to show %r%s; "
                                 "it shows %r (lately: %r)" % (seconds, text, " (" + what + ")" if what else "",
                                                               self.visual(), self.history[-6:]))

    def _serve(self):
        while True:
            conn, _ = self.listener.accept()
            conn.sendall(("cells %d\n" % self.cells).encode())
            with self.cond:
                self.conn = conn
            pending = b""
            coming = None
            while True:
                try:
                    chunk = conn.recv(4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    line = line.decode("utf-8", errors="replace").rstrip("\r")
                    if line.startswith("Visual"):
                        coming = _unquote(line)
                    elif line.startswith("Braille"):
                        cells = [0]
                        for c in _unquote(line):
                            if c == "|":
                                cells.append(0)
                            elif "1" <= c <= "8":
                                cells[-1] |= 1 << (ord(c) - ord("1"))
                        with self.cond:
                            self.text = coming
                            self.dots = cells
                            if not self.history or self.history[-1] != coming:
                                self.history.append(coming)
                            self.cond.notify_all()
            with self.cond:
                self.conn = None
