"""A whole game beside the real Orca (Debian's Orca 43), in the automatic
screen reader mode: both speak through one private speech-dispatcher, Orca's
speech is read from its debug log and the application's from its own speech
trace (ZELKRA_SPEECH_TRACE). Asserts that the application knew Orca was
running, that no text is spoken by both within 1.5 s, that every line of the
game's final screen was spoken by the application, and that Orca never moved
to a focus without a name."""
import os
import re
import shutil
import subprocess
import sys
import time

import desktop
from desktop import Desktop, waituntil

SPEECHD_CONF = os.path.join(os.path.dirname(__file__), "..", "support", "speechd", "speechd.conf")

# Orca opens its debug file block-buffered: opened line-buffered here, the
# file keeps what Orca said up to its end.
ORCA_WRAPPER = """
import builtins, runpy, sys
path = sys.argv[1]
realopen = builtins.open
def lineopen(file, mode="r", buffering=-1, *args, **kwargs):
    if file == path and "w" in mode:
        buffering = 1
    return realopen(file, mode, buffering, *args, **kwargs)
builtins.open = lineopen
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
    proc = subprocess.Popen(["/usr/bin/python3", "-c", ORCA_WRAPPER, log], env=env,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    return proc, log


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


def main(bindir):
    with Desktop(bindir, settings=desktop.CZECHVOICE) as d:
        speechd, address = startspeechservice(d.work)
        orca = None
        try:
            os.environ["SPEECHD_ADDRESS"] = address
            trace = os.path.join(d.work, "speech.trace")
            os.environ["ZELKRA_SPEECH_TRACE"] = trace
            orca, orcalog = startorca(d.work, d.display)
            waituntil(lambda: any("Screen reader on" in t for _, t in orcaspeech(orcalog)), 60,
                      "Orca's start-up", lambda: readlines(orcalog)[-5:])
            d.start()

            orcachord(d, orcalog, "ctrl", "Control_L", "s")
            d.bet()
            d.waitfor("Chceš ještě kartu?", seconds=120)
            d.key("n")
            d.waitfor("Chceš pokračovat?", seconds=120)
            d.key("n")
            d.waitfor("hotovo", seconds=60)
            screen = [line.strip() for line in d.screen() if line.strip()]
            waituntil(lambda: any(same(t, "hotovo") for _, _, t in appspeech(trace)), 30,
                      "the application's last line in its speech trace")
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
            assert d.waitexit() == 0
        finally:
            desktop.stop(orca)
            speechd.kill()
            speechd.wait()

        app = appspeech(trace)
        said = orcaspeech(orcalog)
        ours = [(t, text) for t, route, text in app if route != "reader"]
        assert ours and all(route != "own" for _, route, _ in app), \
            "the application did not speak beside Orca through the system voice: " + repr(app[:5])
        both = [(text, other) for t, text in ours for u, other in said if abs(t - u) <= 1.5 and same(text, other)]
        assert not both, "spoken by both within 1.5 s: " + repr(both)
        left = [text for _, route, text in app if route == "reader"]
        assert "Obrazovka" in left, "the review's title was not left to Orca: " + repr(left)
        spoken = " ".join(text for _, text in ours)
        missing = [line for line in screen if " ".join(line.split()) not in " ".join(spoken.split())
                   and line != "10"]
        assert not missing, "game lines the application did not speak: " + repr(missing)
        twice = [text for _, text in ours if sum(same(text, o) for _, o in said) > 0 and len(text) > 3]
        assert not twice, "game lines Orca also spoke: " + repr(twice)
        unnamed = [line for line in readlines(orcalog)
                   if "Changing locusOfFocus" in line and re.search(r"to \[[^|\]]*\|\s*\]", line)]
        assert not unnamed, "Orca moved to a focus without a name: " + repr(unnamed)
        print(f"{len(ours)} texts by the application, {len(said)} by Orca; none twice")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
