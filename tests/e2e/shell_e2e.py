"""The real application opens with its 24-line screen readable over AT-SPI,
and Program > Exit from the keyboard saves ram.dat and ends."""
import os
import sys

from desktop import Desktop


def main(bindir):
    with Desktop(bindir) as d:
        d.start()
        assert d.screen() == [""] * 24, d.screen()
        d.key("alt+p")
        d.key("e")
        assert d.waitexit() == 0, d.app.returncode
        size = os.path.getsize(os.path.join(d.work, "ram.dat"))
        assert size == 65536, size
        ini = open(os.path.join(d.work, "zelkra.ini"), encoding="cp1250").read()
        assert "voiceallowed" in ini, ini
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
