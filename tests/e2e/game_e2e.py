"""A whole game of "Rada 21" played on the real application as a user plays
it: Ctrl+S starts the game, the bet is typed into the input dialog and
confirmed with Enter, the answers are keys typed in the main window, and the
game is spoken by the real espeak-ng voice (fast, on OpenAL's null device).
It ends with a farewell and "hotovo"."""
import sys

import desktop
from desktop import Desktop



def main(bindir):
    with Desktop(bindir, settings=desktop.CZECHVOICE) as d:
        d.start()
        d.key("ctrl+s")
        d.bet()
        d.declinetoend()
        d.waitfor("Ty jsi ale zbabělec. Měl jsi ", seconds=60)
        screen = d.screentext()
        assert "Vyhodnocení:" in screen, screen
        d.key("alt+p")
        d.key("e")
        assert d.waitexit() == 0
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
