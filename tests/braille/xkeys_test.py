"""The input dialog's chords under a real X server, which delivers key
repeats and releases as QTest does not: a private Xvfb on a free display,
keys sent with xdotool to the small program xprobe (the real dialog, the
braille keyboard on, the Czech braille table)."""
import os
import subprocess
import sys

from desktop import TIMESCALE, Lines, sleep, startxvfb, waituntil
from desktop import xdotool as xdotoolon


def main(probe):
    xvfb, display = startxvfb("800x600x24")
    app = None
    output = None
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        app = subprocess.Popen([probe], env=env, stdout=subprocess.PIPE, text=True)
        output = Lines(app.stdout)

        def seen(prefix):
            """Waits for a line of the probe that starts with prefix."""
            return output.waitfor(lambda line: line.startswith(prefix), 20, repr(prefix))

        def xdotool(*args, check=True):
            return xdotoolon(env, *args, check=check)

        window = seen("ready").split()[1]
        xdotool("windowfocus", "--sync", window)
        waituntil(lambda: xdotool("getwindowfocus", check=False).strip() == window, 20,
                  "the dialog to have the focus", lambda: xdotool("getwindowfocus", check=False))
        # A chord: F and D held together, released in the order pressed.
        xdotool("keydown", "f", "keydown", "d", "keyup", "f", "keyup", "d")
        seen("typed b")
        # F held long enough to repeat (the server repeats after 660 ms).
        xdotool("keydown", "f")
        sleep(1.5)
        xdotool("keyup", "f")
        seen("typed ba")
        # A user's pause before Enter: the held key's release is settled.
        sleep(0.3)
        xdotool("key", "Return")
        app.wait(timeout=30 * TIMESCALE)
        output.waitend(10, "the rest of the probe's output")
    finally:
        for proc in (app, xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(timeout=10)

    lines = output.seen()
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
