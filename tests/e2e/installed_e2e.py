"""An installed copy: `cmake --install` into a temporary prefix, the
installed executable started from another folder with a temporary HOME on
the private X server. Its settings file and ram.dat go to the XDG folders,
nothing is written into the prefix or the current folder, and an upgrade
(installing again over the prefix) keeps the user's settings. The portable
layout, the executable beside its data in a folder of its own, is the one
shell_e2e.py runs."""
import os
import subprocess
import sys

from desktop import Desktop

# The user's own choices, as the voice and sounds dialogs save them.
USERSETTINGS = """[voice]
voiceallowed=1
[sounds]
zelkrasounds=1
sndvolume=-100
[Voice]
person=czech
speed=450
"""


def install(cmake, builddir, prefix):
    subprocess.run([cmake, "--install", builddir, "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL)


def snapshot(folder):
    """Every file and folder under folder with its size and change time."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            found[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns, st.st_ctime_ns)
    return found


def run(command, env):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)


def main(cmake, builddir):
    with Desktop(None) as d:
        prefix = os.path.join(d.work, "prefix")
        home = os.path.join(d.work, "home")
        elsewhere = os.path.join(d.work, "elsewhere")
        os.makedirs(elsewhere)
        zelkra = os.path.join(prefix, "bin", "zelkra")
        settings = os.path.join(home, ".config", "zelkra", "zelkra.ini")
        ramdat = os.path.join(home, ".local", "share", "zelkra", "ram.dat")
        env = d.env()
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(name, None)
        install(cmake, builddir, prefix)
        installed = snapshot(prefix)
        assert os.path.isfile(os.path.join(prefix, "share", "zelkra", "sounds.dat")), sorted(installed)

        # The command line, with no display to open a window on.
        nodisplay = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        version = run([zelkra, "--version"], nodisplay)
        assert version.returncode == 0 and version.stdout.startswith("zelkra "), version
        helptext = run([zelkra, "--help"], nodisplay)
        assert helptext.returncode == 0 and "--version" in helptext.stdout, helptext
        assert "installed layout" in helptext.stdout and settings in helptext.stdout, helptext.stdout
        for args in (["--bogus"], ["-platform", "offscreen"], ["--help", "x"], [""]):
            refused = run([zelkra, *args], nodisplay)
            assert refused.returncode == 2 and "zelkra:" in refused.stderr, (args, refused)
            assert refused.stdout == "", (args, refused)
        assert not os.path.exists(os.path.join(home, ".config")), "the command line wrote nothing"

        # First start: no settings file yet; the folders and the file appear.
        d.start([zelkra], cwd=elsewhere, env=env)
        assert d.screen() == [""] * 24, d.screen()
        d.key("alt+p")
        d.key("e")
        assert d.waitexit() == 0, d.app.returncode
        ini = open(settings, encoding="cp1250").read()
        assert "voiceallowed" in ini, ini
        assert os.path.getsize(ramdat) == 65536
        assert snapshot(prefix) == installed, "the first start wrote into the prefix"
        assert os.listdir(elsewhere) == [], os.listdir(elsewhere)

        # An upgrade over the prefix, then a game with the user's settings.
        with open(settings, "w", encoding="cp1250") as f:
            f.write(USERSETTINGS)
        os.remove(ramdat)
        install(cmake, builddir, prefix)
        installed = snapshot(prefix)
        d.start([zelkra], cwd=elsewhere, env=env)
        d.key("ctrl+s")
        d.bet()
        d.key("alt+p")
        d.key("e")
        assert d.waitexit() == 0, d.app.returncode
        kept = open(settings, encoding="cp1250").read()
        lost = [line for line in USERSETTINGS.splitlines() if line not in kept.splitlines()]
        assert not lost, f"the user's settings lost {lost}:\n{kept}"
        assert os.path.getsize(ramdat) == 65536, "ram.dat saved on the way out"
        assert snapshot(prefix) == installed, "the game wrote into the prefix"
        assert os.listdir(elsewhere) == [], os.listdir(elsewhere)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
