"""The screen reader watch on a private accessibility bus, against stand-ins:
a program that listens for text changes without being a screen reader (an
inspection tool, an on-screen keyboard) leaves the watch saying none runs; a
screen reader (a process named as Orca names itself) makes it say one runs,
and its end that none does; the desktop's word that a screen reader is on
(org.a11y.Status's ScreenReaderEnabled) makes any text listener count.

Run inside its own D-Bus session (dbus-run-session): the accessibility bus
is activated there, on a private X server.
Usage: screenreader_test.py PROBE
"""
import os
import subprocess
import sys
import tempfile
import threading

from desktop import startxvfb, waituntil

# A stand-in: names its process (as Orca names its own "orca"), registers
# one listener with the registry and runs its loop.
STANDIN = """
import ctypes, sys
if sys.argv[1]:
    ctypes.CDLL("libc.so.6").prctl(15, ctypes.create_string_buffer(sys.argv[1].encode()), 0, 0, 0)
import pyatspi
pyatspi.Registry.registerEventListener(lambda event: None, "object:text-changed")
print("registered", flush=True)
pyatspi.Registry.start()
"""


def setreaderenabled(env, on):
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                    "string:ScreenReaderEnabled", f"variant:boolean:{'true' if on else 'false'}"],
                   env=env, check=True, stdout=subprocess.DEVNULL)


class Lines:
    """What a process prints, line by line, read as it comes."""

    def __init__(self, proc):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(proc.stdout,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.lock:
                self.lines.append(line.strip())

    def seen(self):
        with self.lock:
            return list(self.lines)

    def waitfor(self, line, seconds, what):
        waituntil(lambda: line in self.seen(), seconds, what, lambda: self.seen())


def main():
    probe = sys.argv[1]
    work = tempfile.mkdtemp(prefix="zelkra-screenreader-")
    xvfb, display = startxvfb()
    env = dict(os.environ, DISPLAY=display, HOME=work, XDG_RUNTIME_DIR=work,
               QT_QPA_PLATFORM="offscreen")
    procs = []
    try:
        watch = subprocess.Popen([probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        procs.append(watch)
        said = Lines(watch)
        said.waitfor("answered running=0", 20, "the watch's first answer: no screen reader")

        def standin(name):
            proc = subprocess.Popen(["/usr/bin/python3", "-c", STANDIN, name], stdout=subprocess.PIPE,
                                    text=True, env=env)
            procs.append(proc)
            Lines(proc).waitfor("registered", 20, f"the listener of the stand-in {name or 'without a name'}")
            return proc

        # Not a screen reader: nothing changes (shown by the steps below,
        # which would not end where they do had it counted).
        standin("")
        reader = standin("orca")
        said.waitfor("running=1", 20, "the watch to see the screen reader's listener")

        reader.terminate()
        reader.wait(timeout=10)
        said.waitfor("running=0", 20, "the watch to see the screen reader gone, the other listener left")

        setreaderenabled(env, True)
        waituntil(lambda: said.seen().count("running=1") == 2, 20,
                  "the watch to count the other listener once the desktop says a reader is on", said.seen)
        setreaderenabled(env, False)
        waituntil(lambda: said.seen().count("running=0") == 2, 20,
                  "the watch to see the desktop's reader off again", said.seen)
        assert said.seen() == ["answered running=0", "running=1", "running=0", "running=1", "running=0"], \
            said.seen()

        # The watch ends at once when asked (its standard input closes).
        watch.stdin.close()
        watch.wait(timeout=10)
        assert watch.returncode == 0, watch.returncode
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        xvfb.terminate()
        xvfb.wait()
    print("screen reader watch: a text listener is not a reader; Orca by name, or the desktop's word, is")


if __name__ == "__main__":
    main()
