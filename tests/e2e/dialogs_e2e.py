"""The environment and sounds dialogs and the about box of the real
application, reached from the keyboard alone and read the way a screen reader
reads them: every control by its name, the focus where the dialog opens, the
environment dialog renamed as soon as another language is chosen."""
import os
import sys

import desktop
from desktop import Desktop, _find


def shown(d, title):
    """The dialog of that title once it is on the screen."""
    P = desktop.pyatspi

    def probe():
        app = d.application()
        return _find(app, lambda a: a.getRole() in (P.ROLE_DIALOG, P.ROLE_ALERT) and a.name == title
                     and a.getState().contains(P.STATE_SHOWING))
    return d.wait(probe, 20, f"the dialog {title!r}")


def gone(d, dialog):
    P = desktop.pyatspi
    d.wait(lambda: not dialog.getState().contains(P.STATE_SHOWING), 20, f"{dialog.name!r} to close")


def controls(dialog):
    """(role, name) of every control of the dialog, in order."""
    out = []

    def walk(acc):
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            out.append((child.getRoleName(), child.name))
            walk(child)
    walk(dialog)
    return out


def focused(d, dialog):
    P = desktop.pyatspi
    return d.wait(lambda: _find(dialog, lambda a: a is not dialog and a.getState().contains(P.STATE_FOCUSED)),
                  20, f"the focus in {dialog.name!r}").name


def ini(d):
    with open(os.path.join(d.work, "zelkra.ini"), encoding="cp1250") as f:
        return f.read()


def main(bindir):
    with Desktop(bindir, "[environment]\nlanguage=1000\n[voice]\nvoiceallowed=1\n"
                         "[sounds]\nzelkrasounds=1\nsndvolume=-2550\n") as d:
        d.start()

        d.key("ctrl+e")
        env = shown(d, "Nastavení prostředí")
        assert focused(d, env) == "Čeština"
        assert controls(env) == [("panel", "jazyk"), ("radio button", "Čeština"), ("radio button", "English"),
                                 ("radio button", "Slovenčina"), ("panel", "Jazyk hry"),
                                 ("radio button", "Čeština, jako v zápisníku"),
                                 ("radio button", "Jazyk rozhraní"), ("push button", "Ok"),
                                 ("push button", "Zrušit")], controls(env)
        d.key("Down")
        d.wait(lambda: env.name == "environment settings", 20, "the dialog to be renamed in English")
        assert focused(d, env) == "English"
        assert ("push button", "Cancel") in controls(env), controls(env)
        d.key("Return")
        gone(d, env)
        notice = shown(d, "zelkra")
        labels = [name for role, name in controls(notice) if role == "label"]
        assert "Your changes will be applied after you restart the program." in labels, labels
        d.key("Return")
        gone(d, notice)
        assert "language=2000" in ini(d), ini(d)

        d.focus("zelkra -")
        d.key("ctrl+d")
        sounds = shown(d, "Nastavení zvuků")
        assert focused(d, sounds) == "Povolit hlas"
        assert controls(sounds) == [("check box", "Povolit hlas"), ("check box", "Zvuky Zelkry"),
                                    ("slider", "Hlasitost zvuků"), ("label", "Hlasitost zvuků"),
                                    ("push button", "Ok"), ("push button", "Zrušit")], controls(sounds)
        slider = _find(sounds, lambda a: a.getRoleName() == "slider")
        assert slider.queryValue().currentValue == 74
        d.key("alt+l")
        assert focused(d, sounds) == "Hlasitost zvuků"
        d.key(*["Right"] * 6)
        d.wait(lambda: slider.queryValue().currentValue == 80, 20, "the volume at 80")
        d.key("Return")
        gone(d, sounds)
        assert "sndvolume=-2000" in ini(d), ini(d)

        # Program and Help share their accelerator: the second Alt+P opens
        # Help, where A is About.
        d.focus("zelkra -")
        d.key("alt+p", "alt+p", "a")
        about = shown(d, "O programu")
        assert focused(d, about) == "Ok"
        names = [name for role, name in controls(about)]
        assert "Překladač Zelkra Basicu" in names and "verze 1.7" in names, names
        d.key("Return")
        gone(d, about)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
