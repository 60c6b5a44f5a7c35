"""Every move heard once beside the real Orca: after a game, the screen
review is walked over lines, characters, words, Home, End, F2 and an empty
line, and the bet of the next game is typed, walked over and taken back in
the input dialog; after each
key the speech of both (Orca's debug log, the application's speech trace)
is read, and each move must have been said by exactly one of the two: none
silent, none twice."""
import sys
import time

import desktop
from desktop import Desktop
from orca_e2e import appspeech, besideorca, orcachord, orcaspeech, waitfororca

# How long a move may take to be heard, and how long after the first word
# a second speaker still counts as saying the move twice.
FIRST = 4.0
SECOND = 1.2

# The moves of the walk, each a key (xdotool's name) and what it does.
REVIEWMOVES = (
    [("Down", "line")] * 6 + [("Up", "line")] * 2 +
    [("Right", "character")] * 5 + [("Left", "character")] * 2 +
    [("ctrl+Right", "word")] * 3 + [("ctrl+Left", "word")] +
    [("End", "character"), ("Home", "character"), ("F2", "position")] +
    [("Down", "line")] * 16 +           # past the game's lines, onto empty ones
    [("Up", "line"), ("F2", "position")]
)

# The input line's moves: typed characters, the caret over them, and
# characters deleted, leaving the bet 20.
INPUTMOVES = (
    [("2", "typed"), ("5", "typed"), ("0", "typed")] +
    [("Left", "character")] * 2 + [("Right", "character"), ("Home", "character"), ("End", "character")] +
    [("ctrl+Left", "word"), ("End", "character")] +
    [("BackSpace", "deleted")] * 2 + [("0", "typed")]
)


class Speech:
    """What both said, read afresh from their logs."""

    def __init__(self, trace, orcalog):
        self.trace, self.orcalog = trace, orcalog

    def since(self, t):
        ours = [(when, text) for when, route, text in appspeech(self.trace) if route != "reader" and when >= t]
        orca = [(when, text) for when, text in orcaspeech(self.orcalog) if when >= t]
        return ours, orca


def secondsofday():
    t = time.localtime()
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + (time.time() % 1)


# Orca's key echo (its user's setting: it names the keys pressed, in every
# program) is not a move being said.
KEYECHO = {"f2", "left control", "right control", "control", "escape", "backspace", "return", "enter"}


def moveheard(speech, t):
    ours, orca = speech.since(t)
    return ours, [(when, text) for when, text in orca if text.strip().casefold() not in KEYECHO]


def move(d, speech, key):
    """Presses key and reads who said what for it: (ours, orca)."""
    t = secondsofday() - 0.05
    d.key(key)
    end = time.monotonic() + FIRST * desktop.TIMESCALE
    while time.monotonic() < end:
        ours, orca = moveheard(speech, t)
        if ours or orca:
            break
        time.sleep(0.05)
    # A second speaker answers within a fixed while of the first: only the
    # application is slower in a sanitized build.
    time.sleep(SECOND * min(desktop.TIMESCALE, 2.0))
    return moveheard(speech, t)


def main(bindir):
    with Desktop(bindir, settings=desktop.CZECHVOICE) as d:
        speechd, orca, orcalog, trace = besideorca(d)
        try:
            waitfororca(orcalog)
            d.start()
            speech = Speech(trace, orcalog)
            orcachord(d, orcalog, "ctrl", "Control_L", "s")
            d.bet()
            d.declinetoend()
            # Let the last line's speech end before the walk.
            time.sleep(2 * desktop.TIMESCALE)
            d.key("Down")
            d.focus("Obrazovka")
            time.sleep(2 * desktop.TIMESCALE)
            heard = []
            for key, what in REVIEWMOVES:
                ours, said = move(d, speech, key)
                heard.append((key, what, ours, said))
            d.key("Escape")
            d.focus("zelkra")
            # The input line: typed, walked over and taken back.
            time.sleep(2 * desktop.TIMESCALE)
            orcachord(d, orcalog, "ctrl", "Control_L", "s")
            d.waitfor("O kolik dolarů budeme hrát?", count=2)
            d.focus("Vlož data")
            time.sleep(2 * desktop.TIMESCALE)
            for key, what in INPUTMOVES:
                ours, said = move(d, speech, key)
                heard.append((key, what, ours, said))
            d.key("Return")
            d.waitfor("Dobrá, hrajeme tedy o 20 dolarů")
        finally:
            desktop.stop(orca)
            speechd.kill()
            speechd.wait()

    silent = [(i, key) for i, (key, _, ours, said) in enumerate(heard) if not ours and not said]
    twice = [(i, key, ours, said) for i, (key, _, ours, said) in enumerate(heard) if ours and said]
    for i, (key, what, ours, said) in enumerate(heard):
        print(f"{i:2} {key:11} {what:9} app={[t for _, t in ours]} orca={[t for _, t in said]}")
    assert not silent, f"moves heard from neither: {silent}"
    assert not twice, f"moves heard from both: {twice}"
    print(f"{len(heard)} moves, each heard once")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
