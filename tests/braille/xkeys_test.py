"""The input dialog's chords under a real X server, which delivers key
repeats and releases as QTest does not: a private Xvfb on a free display,
keys sent with xdotool to the small program xprobe (the real dialog, the
braille keyboard on, the Czech braille table)."""
import os
import queue
import subprocess
import sys
import threading
import time

from desktop import startxvfb, waituntil


def main(probe):
    xvfb, display = startxvfb("800x600x24")
    app = None
    lines = []
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        app = subprocess.Popen([probe], env=env, stdout=subprocess.PIPE, text=True)
        arrived = queue.Queue()
        reader = threading.Thread(target=lambda: [arrived.put(l.rstrip("\n")) for l in app.stdout], daemon=True)
        reader.start()

        def seen(prefix):
            """Waits for a line of the probe that starts with prefix."""
            def probe_line():
                while True:
                    try:
                        line = arrived.get_nowait()
                    except queue.Empty:
                        return None
                    lines.append(line)
                    if line.startswith(prefix):
                        return line
            return waituntil(probe_line, 20, repr(prefix), lambda: lines)

        def xdotool(*args, check=True):
            return subprocess.run(["xdotool", *args], env=env, check=check, capture_output=True, text=True).stdout

        window = seen("ready").split()[1]
        xdotool("windowfocus", "--sync", window)
        waituntil(lambda: xdotool("getwindowfocus", check=False).strip() == window, 20,
                  "the dialog to have the focus", lambda: xdotool("getwindowfocus", check=False))
        # A chord: F and D held together, released in the order pressed.
        xdotool("keydown", "f", "keydown", "d", "keyup", "f", "keyup", "d")
        seen("typed b")
        # F held long enough to repeat (the server repeats after 660 ms).
        xdotool("keydown", "f")
        time.sleep(1.5)
        xdotool("keyup", "f")
        seen("typed ba")
        # A user's pause before Enter: the held key's release is settled.
        time.sleep(0.3)
        xdotool("key", "Return")
        app.wait(timeout=30)
        reader.join(timeout=10)
        while not arrived.empty():
            lines.append(arrived.get())
    finally:
        for proc in (app, xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(timeout=10)

    assert "line ba" in lines, lines
    echoes = [l[5:] for l in lines if l.startswith("echo ")]
    # The chord's look-ahead, then the held key's press and its repeats.
    assert echoes[:2] == ["a", "b"], echoes
    assert echoes[2:] == ["a"] * (len(echoes) - 2) and len(echoes) - 2 >= 5, echoes
    if os.environ.get("XKEYS_VERBOSE"):
        print(lines)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
