"""A BASIC program run as a user runs one: Ctrl+O opens the file dialog,
the path is typed and Enter runs the program; its INPUT is answered in
braille chords, its output is heard (the speech trace) and read over
AT-SPI. A program with an error ends with the error spoken and shown with
its line, and the application stays usable: a program opened after it
runs, and Alt+P, E ends with status 0."""
import os
import sys

import desktop
from desktop import Desktop, _find

FASTVOICE = "[voice]\nvoiceallowed=1\n[Voice]\nperson=czech\nspeed=450\n"
# The Czech braille table's number sign and digits.
NUMSIGN = ("s", "j", "k", "l")
ONE = ("f",)
TWO = ("f", "d")

PROGRAMS = {
    "double.bas": '10 INPUT "Kolik";A\n20 PRINT "VYSLEDEK";A*2;"KONEC"\n30 END\n',
    "fault.bas": '10 PRINT "ZACATEK"\n20 A=1/0\n30 PRINT "NIKDY"\n',
    "again.bas": '10 PRINT "ZNOVU"\n',
}


def editline(d):
    P = desktop.pyatspi
    dialog = _find(d.application(), lambda a: a.getRole() == P.ROLE_DIALOG and a.getState().contains(P.STATE_SHOWING))
    edit = _find(dialog, lambda a: a.getRole() == P.ROLE_TEXT)
    return edit.queryText().getText(0, -1)


def active(d, name):
    d.wait(lambda: name in d.activewindow(), 20, f"the active window {name!r}")


def openprogram(d, name, bymenu=False):
    # Program, Open program (its accelerator O), or its shortcut Ctrl+O.
    if bymenu:
        d.key("alt+p")
        d.key("o")
    else:
        d.key("ctrl+o")
    active(d, "Otevřít program v Basicu")
    d.type(os.path.join(d.work, name))
    d.key("Return")


def main(bindir):
    with Desktop(bindir, FASTVOICE + "[keyboard]\nbraillekeys=1\n") as d:
        for name, text in PROGRAMS.items():
            with open(os.path.join(d.work, name), "w", encoding="utf-8") as f:
                f.write(text)
        trace = os.path.join(d.work, "speech.trace")
        d.start(env=dict(d.env(), ZELKRA_SPEECH_TRACE=trace))

        openprogram(d, "double.bas")
        active(d, "Vlož data")
        for c in (NUMSIGN, TWO, ONE):
            d.chord(c)
        d.wait(lambda: editline(d) == "21", 20, "the line 21 typed in chords")
        d.key("Return")
        d.wait(lambda: "VYSLEDEK42KONEC" in d.screentext().replace(" ", ""), 30, "the program's output on the screen")
        d.waitfor("hotovo")
        # The console says each item a PRINT prints as it writes it.
        d.wait(lambda: "\n".join(["VYSLEDEK", "42", "KONEC"]) in "\n".join(desktop.spoken(trace)), 20,
               "the program's output spoken item by item")

        active(d, "zelkra -")
        openprogram(d, "fault.bas", bymenu=True)
        d.waitfor("Dělení nulou na řádku 20")
        d.waitfor("hotovo", count=2)
        assert "NIKDY" not in d.screentext(), d.screentext()
        d.wait(lambda: "Dělení nulou na řádku 20" in desktop.spoken(trace), 20, "the error spoken")

        active(d, "zelkra -")
        openprogram(d, "again.bas")
        d.waitfor("ZNOVU")
        d.waitfor("hotovo", count=3)
        active(d, "zelkra -")
        d.key("alt+p")
        d.key("e")
        assert d.waitexit() == 0
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
