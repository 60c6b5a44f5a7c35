"""A whole game of "Rada 21" in English on the real application: the
interface in English and the game set to follow it ([environment]
gamelanguage=1). The bet goes into the English input dialog, the questions
tell which key is yes, "n" answers no, the game ends with its English
farewell and "ready", and nothing on the screen is Czech. Then Help, How to
play shows the rules in the screen review's window, read over AT-SPI."""
import sys

import desktop
from desktop import Desktop, _find

CZECHONLY = "ěřůĚŘŮ"


def main(bindir):
    settings = "[environment]\nlanguage=2000\ngamelanguage=1\n" + desktop.CZECHVOICE
    with Desktop(bindir, settings=settings) as d:
        d.start()
        d.key("ctrl+s")
        d.waitfor("How many dollars shall we play for?", seconds=120)
        d.focus("Enter data")
        d.type("10")
        d.key("Return")
        d.waitfor("All right, we'll play for 10 dollars", seconds=60)
        d.focus("zelkra")
        d.waitfor("Do you want another card? Press y for yes.", seconds=120)
        d.key("n")
        d.waitfor("Do you want to go on? Press y for yes.", seconds=120)
        d.key("n")
        d.waitfor("What a coward you are. You had ", seconds=60)
        d.waitfor("ready", seconds=60)
        screen = d.screentext()
        assert "Card game Rada 21;;; If you want the rules of this game, choose How to play" in screen, screen
        assert "Evaluation:" in screen and "I had " in screen, screen
        assert not any(c in screen for c in CZECHONLY), screen
        assert "dolar" not in screen and "Chceš" not in screen, screen

        # Program and Help share their accelerator: the second Alt+P opens
        # Help, where P is How to play.
        d.focus("zelkra -")
        d.key("alt+p", "alt+p", "p")
        P = desktop.pyatspi

        def rules():
            app = d.application()
            window = _find(app, lambda a: a.getRole() == P.ROLE_DIALOG and a.name == "How to play"
                           and a.getState().contains(P.STATE_SHOWING))
            return window and _find(window, lambda a: a.getRole() == P.ROLE_TEXT)
        text = d.wait(rules, 20, "the How to play window")
        shown = text.queryText().getText(0, -1)
        for fact in ("Rada 21 is twenty-one", "Press y for yes", "the ace 11", "Escape closes"):
            assert fact in shown, shown
        d.key("Escape")
        d.wait(lambda: not rules(), 20, "the How to play window to close")
        d.focus("zelkra -")
        d.key("alt+p")
        d.key("e")
        assert d.waitexit() == 0
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
