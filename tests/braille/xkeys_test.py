"""The input dialog's chords under a real X server, which delivers key
repeats and releases as QTest does not: a private Xvfb on a free display,
keys sent with xdotool to the small program xprobe (the real dialog, the
braille keyboard on, the Czech braille table)."""
import os
import subprocess
import sys
import time


def main(probe):
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    app = None
    try:
        with os.fdopen(r) as f:
            number = f.readline().strip()
        assert number, "Xvfb did not start"
        env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb")
        app = subprocess.Popen([probe], env=env, stdout=subprocess.PIPE, text=True)
        ready = app.stdout.readline().split()
        assert ready[:1] == ["ready"], ready

        def xdotool(*args):
            subprocess.run(["xdotool", *args], env=env, check=True)

        xdotool("windowfocus", "--sync", ready[1])
        time.sleep(0.3)
        # A chord: F and D held together, released in the order pressed.
        xdotool("keydown", "f", "keydown", "d", "keyup", "f", "keyup", "d")
        time.sleep(0.3)
        # F held long enough to repeat (the server repeats after 660 ms).
        xdotool("keydown", "f")
        time.sleep(1.5)
        xdotool("keyup", "f")
        time.sleep(0.3)
        xdotool("key", "Return")
        out, _ = app.communicate(timeout=30)
    finally:
        for proc in (app, xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(timeout=10)

    lines = out.splitlines()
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
