"""A whole game beside the real Orca (Debian's Orca 43), in the automatic
screen reader mode: both speak through one private speech-dispatcher, Orca's
speech is read from its debug log and the application's from its own speech
trace (ZELKRA_SPEECH_TRACE). Asserts that the application knew Orca was
running, that no text is spoken by both within 1.5 s, that every line of the
game's final screen was spoken by the application, and that Orca never moved
to a focus without a name.

With --mutter the desktop is GNOME's on Wayland (MutterDesktop in
desktop.py): mutter headless with Xwayland, the application on Xwayland
(Qt's xcb platform), the keys given through mutter; --mutter=wayland runs
the application as a Wayland client of mutter instead (Qt's wayland
platform), as a GNOME session on Wayland runs it by default. The game is
played to its end, Orca heard following the focus into the bet's dialog
and back, and Alt+F4, taken by mutter, closes the application."""
import os
import re
import shutil
import subprocess
import sys
import time

import desktop
from desktop import Desktop, MutterDesktop, waituntil

SPEECHD_CONF = os.path.join(os.path.dirname(__file__), "..", "support", "speechd", "speechd.conf")

# Orca opens its debug file block-buffered: opened line-buffered here, the
# file keeps what Orca said up to its end. Beside it: when Orca's main loop
# stops turning for over a second, every thread's Python stack goes to a
# file (what Orca waits for), and each key's handling is timed from the
# moment its callback is entered to the end of its processing, one line a
# key ("KEY <name> <pressed> <entered> <done>").
ORCA_WRAPPER = """
import builtins, faulthandler, runpy, sys, threading, time
path, stalls, keys = sys.argv[1:4]
realopen = builtins.open
def lineopen(file, mode="r", buffering=-1, *args, **kwargs):
    if file == path and "w" in mode:
        buffering = 1
    return realopen(file, mode, buffering, *args, **kwargs)
builtins.open = lineopen

from gi.repository import GLib
beat = [time.monotonic()]
def tick():
    beat[0] = time.monotonic()
    return True
GLib.timeout_add(100, tick)
def watch():
    dumped = False
    with realopen(stalls, "a", buffering=1) as out:
        while True:
            time.sleep(0.2)
            late = time.monotonic() - beat[0]
            if late > 1.0 and not dumped:
                out.write("--- main loop stopped %.1f s, at %.3f\\n" % (late, time.time()))
                faulthandler.dump_traceback(file=out, all_threads=True)
                dumped = True
            elif late < 0.5 and dumped:
                out.write("--- main loop turning again at %.3f\\n" % time.time())
                dumped = False
threading.Thread(target=watch, daemon=True).start()

from orca import event_manager
keylog = realopen(keys, "a", buffering=1)
handle = event_manager.EventManager._processKeyboardEvent
def timed(self, event):
    entered = time.time()
    try:
        return handle(self, event)
    finally:
        keylog.write("KEY %s %d %.3f %.3f\\n" % (event.event_string or event.id, event.type, entered, time.time()))
event_manager.EventManager._processKeyboardEvent = timed

sys.argv = ["orca", "--debug", "--debug-file", path]
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""


def startspeechservice(work):
    """A private speech-dispatcher on the null audio output: (process, address)."""
    folder = os.path.join(work, "speechd")
    home = os.path.join(folder, "home")
    run = os.path.join(folder, "run")
    for d in (home, run):
        os.makedirs(d, mode=0o700)
    shutil.copy(SPEECHD_CONF, folder)
    shutil.copytree("/etc/speech-dispatcher/modules", os.path.join(folder, "modules"))
    shutil.copytree("/etc/speech-dispatcher/clients", os.path.join(folder, "clients"))
    with open(os.path.join(home, ".libao"), "w") as f:
        f.write("default_driver=null\n")
    socket = os.path.join(folder, "sd.sock")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=run)
    with open(os.path.join(folder, "speechd.log"), "w") as log:
        proc = subprocess.Popen(["speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S", socket,
                                 "-C", folder], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    waituntil(lambda: os.path.exists(socket), 10, "the private speech service's socket")
    return proc, "unix_socket:" + socket


def startorca(work, display):
    base = os.path.join(work, "orca")
    env = dict(os.environ, DISPLAY=display, HOME=os.path.join(base, "home"),
               XDG_CONFIG_HOME=os.path.join(base, "config"), XDG_DATA_HOME=os.path.join(base, "data"),
               GSETTINGS_BACKEND="memory")
    for d in ("home", "config", "data"):
        os.makedirs(os.path.join(base, d))
    log = os.path.join(base, "debug.log")
    out = open(os.path.join(base, "output.log"), "w")
    proc = subprocess.Popen(["/usr/bin/python3", "-c", ORCA_WRAPPER, log, os.path.join(base, "stalls.log"),
                             os.path.join(base, "keys.log")], env=env,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    return proc, log


def waitfororca(orcalog):
    """Waits for Orca to say it is on; an Orca that refused to start (it
    does beside another process of the user named "orca") fails at once."""
    output = os.path.join(os.path.dirname(orcalog), "output.log")

    def on():
        if any("already running" in line for line in readlines(output)):
            raise AssertionError("Orca refused to start: " + " ".join(readlines(output)[-2:]))
        return any("Screen reader on" in t for _, t in orcaspeech(orcalog))
    waituntil(on, 60, "Orca's start-up", lambda: readlines(orcalog)[-5:])


def readlines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def secondsofday(epoch):
    t = time.localtime(epoch)
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + (epoch % 1)


def orcaspeech(log):
    """(seconds of the day, text) of each of Orca's utterances."""
    out = []
    for line in readlines(log):
        # "12:01:02.345678 - SPEECH OUTPUT: 'text' {voice}" (or 'text'{voice}).
        m = re.match(r"(\d+):(\d+):(\d+\.\d+) - SPEECH OUTPUT: '(.*?)' ?(\{|$)", line)
        if m:
            out.append((int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3]), m[4]))
    return out


def appspeech(trace):
    """(seconds of the day, route, text) of each text the application was given."""
    out = []
    for line in readlines(trace):
        when, route, text = line.split("\t", 2)
        out.append((secondsofday(float(when)), route, text))
    return out


def stalled(work, since=0.0, longer=1.0, until=float("inf")):
    """Orca's main loop stops of over longer seconds (as far as the end of
    the stop shows it) after since (an epoch time; Orca's own start-up stops
    it too), each with the stacks of its threads as it stood."""
    stops, stop = [], None
    for line in readlines(os.path.join(work, "orca", "stalls.log")):
        m = re.match(r"--- main loop stopped ([\d.]+) s, at ([\d.]+)", line)
        if m:
            stop = [float(m[2]) - float(m[1]), [line]]
            stops.append(stop)
            continue
        m = re.match(r"--- main loop turning again at ([\d.]+)", line)
        if m and stop:
            stop.append(float(m[1]))
            stop[1].append(line)
            stop = None
        elif stop:
            stop[1].append(line)
    out = []
    for s in stops:
        began, lines = s[0], s[1]
        ended = min(s[2] if len(s) > 2 else time.time(), until)
        if began >= since and ended - began > longer:
            out += lines
    return out


def slowkeys(work, until=float("inf")):
    """The keys Orca took more than a second to handle, from the moment its
    callback was entered (to until at the latest)."""
    slow = []
    for line in readlines(os.path.join(work, "orca", "keys.log")):
        _, key, kind, entered, done = line.rsplit(" ", 4)
        if min(float(done), until) - float(entered) > 1.0:
            slow.append(f"{key} ({'press' if kind == '0' else 'release'}) {float(done) - float(entered):.2f} s")
    return slow


def orcachord(d, orcalog, modifier, keyval, key):
    """modifier+key beside Orca: Qt hands each key to Orca first and delivers
    it on Orca's answer, so a modifier pressed with its key could reach the
    window after it. It is held first, as hands do, until Orca has seen it
    (keyval is its name in Orca's debug log)."""
    def seen():
        return sum(f"keyval_name=({keyval})" in line for line in readlines(orcalog))
    before = seen()
    d.heldchord(modifier, key, lambda: seen() > before, f"Orca seeing {modifier} held")


def same(a, b):
    def norm(s):
        return re.sub(r"[\s.,:;!?]+", " ", s).strip().casefold()
    return norm(a) == norm(b) and norm(a) != ""


def besideorca(d):
    """Orca on the desktop d, speaking through a private speech service that
    the application is pointed at, the application's speech traced.
    Returns the speech service, Orca, Orca's debug log and the application's
    speech trace."""
    speechd, address = startspeechservice(d.work)
    os.environ["SPEECHD_ADDRESS"] = address
    trace = os.path.join(d.work, "speech.trace")
    os.environ["ZELKRA_SPEECH_TRACE"] = trace
    orca, orcalog = startorca(d.work, d.display)
    return speechd, orca, orcalog, trace


def reviewandend(d, orcalog, trace):
    """The screen review beside Orca, then the end by the Program menu."""
    # The screen review: its lines are Orca's to read, F2's position
    # and its end are the application's.
    d.key("Up")
    d.focus("Obrazovka")
    # As a user hears the review announced before reading it.
    waituntil(lambda: any(t.startswith("Obrazovka dialog") for _, t in orcaspeech(orcalog)), 30,
              "Orca announcing the review", lambda: orcaspeech(orcalog)[-3:])
    # The review's lines are Orca's to read. (Orca 43 reads the review's
    # move to the next line at a user's pace, but not always: the review
    # moves its caret when the key is let go, which Orca does not always
    # take as the move's cause; so it is not asserted here.)
    d.key("Down")
    d.key("F2")
    waituntil(lambda: any(route == "system" and text.startswith("řádek") for _, route, text in appspeech(trace)),
              30, "F2's position in the application's speech", lambda: appspeech(trace)[-3:])
    d.key("Escape")
    d.focus("zelkra")
    waituntil(lambda: any(same(t, "konec obrazovky") for _, _, t in appspeech(trace)), 30,
              "the end of the review in the application's speech")
    # Alt+P opens the Program menu (Orca moves to one of its items);
    # a key that still reaches the window before its modifier now and
    # then is answered by pressing the chord again.
    def menuitems():
        return sum("Changing locusOfFocus" in line and "to [menu item |" in line for line in readlines(orcalog))
    before = menuitems()
    for attempt in range(3):
        orcachord(d, orcalog, "alt", "Alt_L", "p")
        try:
            waituntil(lambda: menuitems() > before, 10, "the Program menu open")
            break
        except AssertionError:
            if attempt == 2:
                raise
            d.key("Escape")
    d.key("e")


def main(bindir, mutter=None):
    # mutter: GNOME's desktop on Wayland, the application on the Qt platform
    # named (xcb on Xwayland, or wayland).
    with (MutterDesktop(bindir, settings=desktop.CZECHVOICE, platform=mutter) if mutter
          else Desktop(bindir, settings=desktop.CZECHVOICE)) as d:
        speechd, orca, orcalog, trace = besideorca(d)
        started = float("inf")
        try:
            waitfororca(orcalog)
            d.start()
            started = time.time()

            orcachord(d, orcalog, "ctrl", "Control_L", "s")
            if mutter:
                # As a user hears the bet's dialog announced before typing.
                waituntil(lambda: any(t.startswith("Vlož data dialog") for _, t in orcaspeech(orcalog)), 30,
                          "Orca announcing the bet's dialog", lambda: orcaspeech(orcalog)[-3:])
            d.bet()
            d.declinetoend()
            screen = [line.strip() for line in d.screen() if line.strip()]
            waituntil(lambda: any(same(t, "hotovo") for _, _, t in appspeech(trace)), 30,
                      "the application's last line in its speech trace")
            if mutter:
                # mutter takes Alt+F4 before any window has F4 and asks the
                # application's window to close.
                d.key("alt+F4")
            else:
                reviewandend(d, orcalog, trace)
            assert d.waitexit() == 0
            assert os.path.exists(os.path.join(d.work, "ram.dat")), "the application ended without writing ram.dat"
        except BaseException:
            # What Orca waited for, if it stopped, and the slow keys: the
            # work folder goes with the desktop.
            for line in stalled(d.work, started) + slowkeys(d.work):
                print(line)
            if not mutter:
                # Which window the keys went to.
                print("the X focus:", desktop.xdotool(d.env(), "getwindowfocus", "getwindowname", check=False).strip())
            raise
        finally:
            # What Orca does once it is told to stop (its shutdown runs inside
            # whatever it was doing) is not held against it.
            stopping = time.time()
            desktop.stop(orca)
            speechd.kill()
            speechd.wait()

        # Orca in debug mode stops its loop for a second now and then to
        # describe an object; five seconds is Orca frozen.
        stops = stalled(d.work, started, 5.0, stopping)
        assert not stops, "Orca's main loop stopped:\n" + "\n".join(stops)
        slow = slowkeys(d.work, stopping)
        assert not slow, "keys Orca took over 1 s to handle: " + repr(slow)

        app = appspeech(trace)
        said = orcaspeech(orcalog)
        ours = [(t, text) for t, route, text in app if route != "reader"]
        assert ours and all(route != "own" for _, route, _ in app), \
            "the application did not speak beside Orca through the system voice: " + repr(app[:5])
        both = [(text, other) for t, text in ours for u, other in said if abs(t - u) <= 1.5 and same(text, other)]
        assert not both, "spoken by both within 1.5 s: " + repr(both)
        if mutter:
            # Orca followed the focus from the bet's dialog back to the main
            # window, which mutter gave it when the dialog closed.
            heard = [text for _, text in said]
            dialog = next((i for i, text in enumerate(heard) if text.startswith("Vlož data dialog")), len(heard))
            assert any(text.startswith("zelkra") for text in heard[dialog + 1:]), \
                "Orca did not follow the focus back from the bet's dialog: " + repr(heard)
        else:
            left = [text for _, route, text in app if route == "reader"]
            assert "Obrazovka" in left, "the review's title was not left to Orca: " + repr(left)
        spoken = " ".join(text for _, text in ours)
        missing = [line for line in screen if " ".join(line.split()) not in " ".join(spoken.split())
                   and line != "10"]
        assert not missing, "game lines the application did not speak: " + repr(missing)
        twice = [text for _, text in ours if sum(same(text, o) for _, o in said) > 0 and len(text) > 3]
        assert not twice, "game lines Orca also spoke: " + repr(twice)
        # Any focus Orca takes, presented or not: handling a key while its
        # focus is a window, Orca silently takes the first object in the
        # active window that says it is focused, and a text box's viewport
        # says so whenever the box has the focus.
        lines = readlines(orcalog)
        unnamed = [i for i, line in enumerate(lines)
                   if "Changing locusOfFocus" in line and re.search(r"to \[[^|\]]*\|\s*\]", line)]
        # What led there: the events Orca saw just before, and whose they were.
        before = [line for line in lines[max(0, unnamed[0] - 400):unnamed[0]]
                  if "EVENT" in line or "focus" in line.lower()][-25:] if unnamed else []
        assert not unnamed, ("Orca moved to a focus without a name: " + repr([lines[i] for i in unnamed])
                             + "\nafter:\n" + "\n".join(before))
        print(f"{len(ours)} texts by the application, {len(said)} by Orca; none twice")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    platform = None
    for arg in sys.argv[2:]:
        if arg == "--mutter" or arg.startswith("--mutter="):
            platform = arg.partition("=")[2] or "xcb"
    main(sys.argv[1], mutter=platform)
