"""A user's desktop as it is: a window manager (openbox, which takes Alt+F4
and asks the window to close), a speech-dispatcher always running, and real
key presses with a typing rhythm of real hands. Every way out that ends at
once must end, with ram.dat complete, beside the running speech service;
braille chords typed in the main window must reach the game whatever their
rhythm; every way the session ends it (signals, the window manager's
close request, the session manager's save request, the X server gone)
saves ram.dat whole; Alt with a letter or digit types nothing into the input dialog; a
dialog that closes with the focus left nowhere hands it back to the main
window; and without a sound device a bet can still be typed in braille
chords."""
import os
import signal
import subprocess
import sys
import time

import desktop
from desktop import Desktop, WaylandDesktop, _find

# The desktop the parts run on: the X server with openbox, or with
# --wayland=LAYOUT sway with a keyboard of that layout ("cz", "us").
WAYLAND = None

FASTVOICE = "[voice]\nvoiceallowed=1\n[Voice]\nperson=czech\nspeed=450\n"
BET = "O kolik dolarů budeme hrát?"
# The six dot keys, and the chords used here (Czech braille table).
NUMSIGN = ("s", "j", "k", "l")
ONE = ("f",)
ZERO = ("d", "j", "k")
N = ("f", "s", "j", "k")


def editline(d):
    """The input dialog's line, as the accessibility bridge gives it."""
    P = desktop.pyatspi
    app = d.application()
    dialog = _find(app, lambda a: a.getRole() == P.ROLE_DIALOG and a.getState().contains(P.STATE_SHOWING))
    edit = _find(dialog, lambda a: a.getRole() == P.ROLE_TEXT)
    return edit.queryText().getText(0, -1)


def active(d, name):
    """Waits until the window manager has given the focus to that window."""
    d.wait(lambda: name in d.activewindow(), 20, f"the active window {name!r}")


def bet_in_braille(d):
    active(d, "Vlož data")
    for c in (NUMSIGN, ONE, ZERO):
        d.chord(c)
    d.wait(lambda: editline(d) == "10", 20, "the line 10 typed in chords")
    d.key("Return")
    d.waitfor("Dobrá, hrajeme tedy o 10 dolarů")


def ended(d, what):
    """The process ends within a bound; the time it took is reported."""
    t0 = time.monotonic()
    bound = 2 * desktop.TIMESCALE
    try:
        rc = d.app.wait(timeout=bound)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{what}: zelkra still running {bound:.0f} s after the key")
    took = time.monotonic() - t0
    size = os.path.getsize(os.path.join(d.work, "ram.dat"))
    assert rc == 0 and size == 65536, (what, rc, size)
    print(f"  {what}: ended in {took * 1000:.0f} ms, ram.dat {size} bytes")


def exits(bindir):
    """Every way out that ends at once, beside a running speech service,
    with the system voice in use and not."""
    def inbet(d):
        d.waitfor(BET)
        active(d, "Vlož data")

    def ingame(d):
        inbet(d)
        d.type("10")
        d.key("Return")
        d.waitfor("Dobrá, hrajeme tedy o 10")
        active(d, "zelkra -")

    def exitbutton(d):
        d.key("Tab", "Tab")
        d.key("space")

    cases = [
        ("Alt+F4 in the main window during a game", ingame, lambda d: d.key("alt+F4")),
        ("Program > Exit during a game", ingame, lambda d: d.key("alt+p", "e")),
        ("Alt+F4 in the input dialog", inbet, lambda d: d.key("alt+F4")),
        ("the input dialog's exit button", inbet, exitbutton),
    ]
    for systemvoice in (False, True):
        settings = FASTVOICE + ("SAPI5=1\n" if systemvoice else "")
        for what, reach, leave in cases:
            label = f"{what}, system voice {'on' if systemvoice else 'off'}"
            with Desktop(bindir, settings, speechservice=True) as d:
                d.start()
                d.key("ctrl+s")
                reach(d)
                leave(d)
                ended(d, label)


SHUFFLING = "míchám karty"
AFTERSHUFFLE = "Začínáme."


def sessionends(bindir):
    """Every way the desktop ends the application from outside: each saves
    ram.dat whole (the image it read, byte for byte), leaves zelkra.ini as
    it was and nothing half-written beside them, and ends with status 0;
    in the shuffle, whose clicks once kept the application deaf, and in
    the input dialog. Without a voice the shuffle starts as soon as its
    line is on the screen."""
    settings = "[voice]\nvoiceallowed=0\n[sounds]\nzelkrasounds=1\n"
    image = bytes((i * 7 + 3) % 256 for i in range(65536))

    def inshuffle(d):
        d.waitfor(BET)
        active(d, "Vlož data")
        d.type("10")
        d.key("Return")
        d.waitfor(SHUFFLING)
        assert AFTERSHUFFLE not in d.screentext(), "the shuffle ended before the way out"

    def ininput(d):
        d.waitfor(BET)
        active(d, "Vlož data")

    def sending(number):
        return lambda d: d.app.send_signal(number)

    def displaygone(d):
        display = d.compositor if WAYLAND else d.xvfb
        display.kill()
        display.wait()

    def sessionsave(d):
        d.session.stdin.write("save\n")
        d.session.stdin.flush()
        assert d.session.stdout.readline().strip() == "saving"

    ways = [
        ("SIGTERM", sending(signal.SIGTERM)),
        ("SIGHUP", sending(signal.SIGHUP)),
        ("SIGINT", sending(signal.SIGINT)),
        # openbox, and sway as mutter does, take Alt+F4 and ask the window
        # to close.
        (("the compositor's" if WAYLAND else "the window manager's") + " close request",
         lambda d: d.key("alt+F4")),
        # The X11 session manager's protocol; a Wayland session has none.
        *([] if WAYLAND else [("the session manager's save request", sessionsave)]),
        ("the compositor gone" if WAYLAND else "the X server gone", displaygone),
    ]
    places = [("the shuffle", inshuffle, ways),
              ("the input dialog", ininput, [ways[0], ways[-1]])]
    for place, reach, leave in places:
        for way, act in leave:
            label = f"{way} during {place}"
            with Desktop(bindir, settings) as d:
                with open(os.path.join(d.work, "ram.dat"), "wb") as f:
                    f.write(image)
                # A desktop's session manager, as SESSION_MANAGER names it.
                d.session = None if WAYLAND else subprocess.Popen(
                    [os.path.join(bindir, "sessionmanager")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                    text=True)
                try:
                    env = dict(d.env(), ZELKRA_SPEECH_TRACE=os.path.join(d.work, "speech.trace"))
                    if d.session:
                        env["SESSION_MANAGER"] = d.session.stdout.readline().strip()
                        assert env["SESSION_MANAGER"], "the session manager gave no address"
                    trace = env["ZELKRA_SPEECH_TRACE"]
                    d.start(env=env)
                    d.key("ctrl+s")
                    reach(d)
                    act(d)
                    ended(d, label)
                    # Every text is traced, heard or not: the game went no
                    # further than where it was left.
                    with open(trace, encoding="utf-8") as f:
                        said = f.read()
                    assert AFTERSHUFFLE not in said, f"{label}: the game went on after the way out:\n{said}"
                finally:
                    desktop.stop(d.session)
                with open(os.path.join(d.work, "ram.dat"), "rb") as f:
                    assert f.read() == image, f"{label}: ram.dat is not the image the game ran with"
                with open(os.path.join(d.work, "zelkra.ini"), encoding="cp1250") as f:
                    ini = f.read()
                assert "voiceallowed=0" in ini and "zelkrasounds=1" in ini, (label, ini)
                left = sorted(set(os.listdir(d.work)) - {"ram.dat", "zelkra.ini", "zelkra", "sounds.dat",
                                                          "home", "run", "openbox.log",
                                                          "speech.trace", "compositor", "sway.log"}
                              - {n for n in os.listdir(d.work) if n.endswith((".zbt", ".zky"))})
                assert not left, f"{label}: left beside the files: {left}"


def shufflekeys(bindir):
    """Keys typed during the shuffle wait for its end, and come in the order
    they were typed: "a" then "n" leaves "n", the answer to the first
    "another card?", so the hand ends at once; "a" last would deal again."""
    with Desktop(bindir, "[voice]\nvoiceallowed=0\n") as d:
        d.start()
        d.key("ctrl+s")
        d.waitfor(BET)
        active(d, "Vlož data")
        d.type("10")
        d.key("Return")
        d.waitfor(SHUFFLING)
        active(d, "zelkra -")
        d.type("an")
        assert AFTERSHUFFLE not in d.screentext(), "the shuffle ended before the keys"
        d.waitfor("Měl jsem ")
        asked = d.screentext().count("Chceš ještě kartu?")
        assert asked == 1, f"asked for another card {asked} times:\n{d.screentext()}"
        d.key("alt+F4")
        assert d.waitexit() == 0


def chords(bindir):
    """Chords in the main window with the rhythms of real hands; then the
    screen review reads a line, Alt+F4 ends, ram.dat and the settings are
    there."""
    with Desktop(bindir, FASTVOICE + "[keyboard]\nbraillekeys=1\n") as d:
        trace = os.path.join(d.work, "speech.trace")
        d.start(env=dict(d.env(), ZELKRA_SPEECH_TRACE=trace))
        if WAYLAND:
            # The compositor ties the window to the menu entry by its app id.
            packaging = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging")
            entries = [n[:-len(".desktop")] for n in os.listdir(packaging) if n.endswith(".desktop")]
            assert [d.appid()] == entries, (d.appid(), entries)
        d.key("ctrl+s")
        d.waitfor(BET)
        bet_in_braille(d)
        active(d, "zelkra -")
        d.waitfor("Chceš ještě kartu?", seconds=120)
        # F held 260 ms (its release held back to tell it from a repeat),
        # the others 100 ms, let go 5 ms after F: both releases come in one
        # dispatch. Typed while the question is still spoken.
        d.xdotool("keydown", "f", "sleep", "0.16", "keydown", "s", "keydown", "j", "keydown", "k",
                  "sleep", "0.1", "keyup", "f", "sleep", "0.005", "keyup", "s", "keyup", "j", "keyup", "k")
        d.waitfor("Chceš pokračovat?", seconds=120)
        # The ordinary rhythm: the first key a little ahead, all let go together.
        d.xdotool("keydown", "f", "sleep", "0.03", "keydown", "s", "keydown", "j", "keydown", "k",
                  "sleep", "0.25", "keyup", "f", "keyup", "s", "keyup", "j", "keyup", "k")
        d.waitfor("Ty jsi ale zbabělec. Měl jsi ", seconds=60)
        d.waitfor("hotovo", seconds=60)
        # The screen review: Up opens it, a move goes a line up.
        d.key("Up")
        P = desktop.pyatspi

        def reviewtext():
            window = _find(d.application(), lambda a: a.getRole() == P.ROLE_DIALOG and a.name == "Obrazovka"
                           and a.getState().contains(P.STATE_SHOWING))
            return window and _find(window, lambda a: a.getRole() == P.ROLE_TEXT)
        d.wait(reviewtext, 20, "the screen review")
        active(d, "Obrazovka")
        lines = {line.strip() for line in d.screen() if line.strip()}
        said = len(desktop.spoken(trace))
        d.key("Up")
        d.wait(lambda: any(t in lines for t in desktop.spoken(trace)[said:]), 20, "a screen line read by the review")
        d.key("Escape")
        active(d, "zelkra -")
        d.key("alt+F4")
        assert d.waitexit() == 0
        assert os.path.getsize(os.path.join(d.work, "ram.dat")) == 65536
        with open(os.path.join(d.work, "zelkra.ini"), encoding="cp1250") as f:
            assert "braillekeys=1" in f.read()


def altkeys(bindir):
    """Alt with a letter or a digit types nothing into the input dialog."""
    for braille in (False, True):
        with Desktop(bindir, FASTVOICE + f"[keyboard]\nbraillekeys={int(braille)}\n") as d:
            d.start()
            d.key("ctrl+s")
            d.waitfor(BET)
            active(d, "Vlož data")
            if braille:
                for c in (NUMSIGN, ONE, ZERO):
                    d.chord(c)
            else:
                d.type("10")
            d.wait(lambda: editline(d) == "10", 20, "the line 10")
            d.key("alt+f", "alt+j", "alt+5", "alt+0")
            # A key typed after them shows that they came and went.
            d.key("BackSpace")
            d.wait(lambda: editline(d) == "1", 20, "the line 1 after Backspace")
            d.key("alt+F4")
            assert d.waitexit() == 0
            print(f"  braille keyboard {'on' if braille else 'off'}: the line kept")


def focused(d):
    """The name of the window that has the X server's focus."""
    return desktop.xdotool(d.env(), "getwindowfocus", "getwindowname", check=False).strip()


def focusback(bindir):
    """A dialog that closes with the focus going to no window (on an X
    server without a window manager it reverts to the root, as a window
    manager now and then leaves it) hands the focus back to the window it
    was opened from: the main window's shortcuts answer again."""
    with Desktop(bindir, FASTVOICE, windowmanager=False) as d:
        d.start()
        d.key("ctrl+d")

        # Without a window manager a new window is not given the focus: the
        # sounds dialog is given it by hand.
        def dialog():
            for window in desktop.xdotool(d.env(), "search", "--onlyvisible", "--pid", str(d.app.pid),
                                          check=False).split():
                name = desktop.xdotool(d.env(), "getwindowname", window, check=False).strip()
                if name and not name.startswith("zelkra"):
                    return window, name
            return None
        window, name = d.wait(dialog, 20, "the sounds dialog shown")
        desktop.xdotool(d.env(), "windowfocus", "--sync", window)
        d.key("Escape")
        d.wait(lambda: focused(d).startswith("zelkra"), 20, f"the focus back from {name!r} in the main window")
        d.key("ctrl+s")
        d.waitfor(BET)
        d.app.send_signal(signal.SIGTERM)
        assert d.waitexit() == 0


def nosound(bindir):
    """No sound device: the start-up reports it, and chords still type."""
    settings = "[voice]\nvoiceallowed=0\n[sounds]\nzelkrasounds=0\n[keyboard]\nbraillekeys=1\n"
    # OpenAL Soft with no backend it knows cannot open any device.
    with Desktop(bindir, settings, sounddrivers="nosuchdriver") as d:
        d.app = subprocess.Popen(["./zelkra"], cwd=d.work, env=d.env())
        P = desktop.pyatspi

        def messagebox():
            app = d.application()
            return _find(app, lambda a: a.getRole() in (P.ROLE_DIALOG, P.ROLE_ALERT)
                         and a.getState().contains(P.STATE_SHOWING))
        box = d.wait(messagebox, 30, "the message box about the sound device")
        labels = [box.getChildAtIndex(i).name for i in range(box.childCount)]
        print(f"  reported: {labels}")
        assert "No sound output device could be opened" in labels, labels
        # The box, titled with the bare program name, has the focus.
        d.wait(lambda: d.activewindow() == "zelkra", 20, "the message box in front")
        d.key("Return")
        d.memo = d.wait(lambda: d._findmemo(), 30, "the main window's screen over AT-SPI")
        active(d, "zelkra -")
        d.key("ctrl+s")
        d.waitfor(BET)
        bet_in_braille(d)
        d.key("alt+F4")
        assert d.waitexit() == 0


def main(bindir):
    global Desktop, WAYLAND
    only = [a for a in sys.argv[2:] if not a.startswith("--wayland=")]
    for a in sys.argv[2:]:
        if a.startswith("--wayland="):
            WAYLAND = a.split("=", 1)[1]
            Desktop = lambda *args, **kwargs: WaylandDesktop(*args, layout=WAYLAND, **kwargs)
            print(f"on Wayland (sway), keyboard layout {WAYLAND}")
    only = only or ["exits", "sessionends", "shufflekeys", "chords", "altkeys", "focusback", "nosound"]
    for name in only:
        print(name)
        globals()[name](bindir)
    print(f"{len(only)} passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
