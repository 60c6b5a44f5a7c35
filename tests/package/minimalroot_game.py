"""The installed package inside a minimal Debian root, started on the
private X server of this test: the root's /usr/games/zelkra run through
chroot, with this machine's /tmp (where the X server's socket, the session
bus and the test's home folder lie) bound into the root by the caller. The
game is started with Ctrl+S and takes a bet typed into the input dialog;
the program then ends from its menu.

Usage: minimalroot_game.py <root>"""
import os
import sys

import desktop
from desktop import Desktop


def main(root):
    with Desktop(None) as d:
        home = os.path.join(d.work, "home")
        config = os.path.join(home, ".config", "zelkra")
        os.makedirs(config)
        with open(os.path.join(config, "zelkra.ini"), "w", encoding="cp1250") as f:
            f.write(desktop.CZECHVOICE)
        env = d.env()
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        d.start(["chroot", root, "/usr/games/zelkra"], cwd=home, env=env)
        d.key("ctrl+s")
        d.bet()
        d.key("alt+p")
        d.key("e")
        assert d.waitexit() == 0, d.app.returncode
        ramdat = os.path.join(home, ".local", "share", "zelkra", "ram.dat")
        assert os.path.getsize(ramdat) == 65536, ramdat
    print("the installed package started and took a bet")


if __name__ == "__main__":
    main(sys.argv[1])
