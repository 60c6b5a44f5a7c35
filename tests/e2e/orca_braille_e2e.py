"""The braille display beside the real Orca with braille on: both are
clients of one private BRLTTY, whose virtual display the test plays. While
the application's window is active the display shows its game line and its
line keys read the screen; while another program's window is active it
shows Orca's line for that program; and again the game's when ours is
active once more. Orca is started first, as at a user's login."""
import os
import shutil
import subprocess
import sys

import desktop
from desktop import Desktop, waituntil
from brailletestdisplay import BrailleTestDisplay
import orca_e2e



def main(bindir):
    with Desktop(bindir, settings=desktop.CZECHVOICE, speechservice=True) as d:
        display = BrailleTestDisplay(os.path.join(d.work, "braille"))
        os.environ["BRLAPI_HOST"] = display.host
        os.environ["SPEECHD_ADDRESS"] = d.speechaddress
        orca = other = None
        try:
            display.start()
            orca, orcalog = orca_e2e.startorca(d.work, d.display)
            # Orca writes its greeting to the display once its braille is up.
            display.waitshows("Screen reader on.", 60, "Orca's greeting")

            # Another program Orca reads: a copy of ours that leaves the
            # display alone.
            folder = os.path.join(d.work, "other")
            os.makedirs(folder)
            for name in os.listdir(d.work):
                if name in ("zelkra", "sounds.dat") or name.endswith((".zbt", ".zky")):
                    shutil.copy(os.path.join(d.work, name), folder)
            with open(os.path.join(folder, "zelkra.ini"), "w") as f:
                f.write(desktop.CZECHVOICE + "[braille]\ndisplay=0\n")
            other = subprocess.Popen(["./zelkra"], cwd=folder, env=d.env())

            otherwindow = d.windowof(other.pid)

            def orcashows():
                # Orca's line for the other program names its screen.
                if not display.waitfor(lambda t, _: t is not None and t.startswith("Obrazovka"), 30, ""):
                    raise AssertionError("the display did not show Orca's line for the other program; it shows %r "
                                         "(lately %r)" % (display.visual(), display.history[-6:]))
            orcashows()

            d.start()
            ours = d.windowof(d.app.pid)

            def gameline(containing):
                """Waits until the display shows part of the screen line that
                holds containing; returns that line's row."""
                def found():
                    shown = display.visual()
                    rows = [i for i, line in enumerate(d.screen()) if containing in line]
                    return rows and shown and shown in d.screen()[rows[-1]] and rows[-1] + 1
                return waituntil(found, 60, f"the display to show the game's line with {containing!r}",
                                 lambda: f"display {display.visual()!r}, screen {d.screen()!r}") - 1

            orca_e2e.orcachord(d, orcalog, "ctrl", "Control_L", "s")
            d.bet()
            row = gameline("Chceš ještě kartu?")
            # The display's line-up key reads the screen line above; Orca
            # does not take it.
            display.send("lnup")
            above = d.screen()[row - 1].rstrip()
            display.waitshows(above[:40].rstrip(), 30, "the line above the question")
            display.send("lnup")
            display.waitshows(d.screen()[row - 2].rstrip()[:40].rstrip(), 30, "two lines above the question")
            # New output brings the display back to the cursor's line.
            d.key("n")
            gameline("Chceš pokračovat?")

            # Another program's window active: Orca's line; ours again: the game's.
            d.xdotool("windowactivate", "--sync", otherwindow)
            orcashows()
            d.xdotool("windowactivate", "--sync", ours)
            gameline("Chceš pokračovat?")
            print("the display showed, in turn:", [line.rstrip() for line in display.history])
        finally:
            desktop.stop(orca)
            desktop.stop(other)
            display.stop()
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
