"""The screen reader watch against a stand-in screen reader on a private
accessibility bus: a process that registers a listener for text changes
(as Orca does among its events) makes the watch say a screen reader runs,
and its end makes it say none does.

Run inside its own D-Bus session (dbus-run-session): the accessibility bus
is activated there, on a private X server.
Usage: screenreader_test.py PROBE
"""
import os
import subprocess
import sys
import tempfile

from desktop import Lines, startxvfb

# The stand-in: registers one listener with the registry and runs its loop.
STANDIN = """
import pyatspi
pyatspi.Registry.registerEventListener(lambda event: None, "object:text-changed")
print("registered", flush=True)
pyatspi.Registry.start()
"""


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
        said = Lines(watch.stdout)
        said.waitfor("answered running=0", 20, "the watch's first answer: no screen reader")

        standin = subprocess.Popen(["/usr/bin/python3", "-c", STANDIN], stdout=subprocess.PIPE, text=True, env=env)
        procs.append(standin)
        Lines(standin.stdout).waitfor("registered", 20, "the stand-in's listener registered")
        said.waitfor("running=1", 20, "the watch to see the stand-in's listener")

        standin.terminate()
        standin.wait(timeout=10)
        said.waitfor("running=0", 20, "the watch to see the stand-in's listener gone")
        assert said.seen() == ["answered running=0", "running=1", "running=0"], said.seen()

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
    print("screen reader watch: none, then the stand-in, then none again")


if __name__ == "__main__":
    main()
