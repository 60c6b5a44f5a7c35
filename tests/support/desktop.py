"""The real zelkra executable on a private X server, driven by real key
presses (xdotool) and read the way a screen reader reads it (AT-SPI).

Run inside its own D-Bus session (dbus-run-session), which activates the
accessibility bus; nothing of the user's own desktop is touched.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

# pyatspi is imported once the private X server runs: the accessibility bus
# that its first use activates publishes itself on that display.
pyatspi = None

# How much longer than on an idle machine with an optimized build a wait may
# take (a sanitized build on a busy machine is several times slower).
TIMESCALE = max(1.0, float(os.environ.get("ZELKRA_TEST_TIMESCALE", "1")))


def startxvfb(size="1280x1024x24"):
    """A private X server on a free display: (process, ":N")."""
    # Xvfb writes its display number when it is ready to take clients. An X
    # server resets when its last client leaves, and a client that connects
    # during the reset is refused: the first probe for the window manager
    # (which finds none yet) left, and openbox, starting, failed with "Failed
    # to open the display" (1 start in 120 with six desktops starting at
    # once; none in 360 without the resets).
    r, w = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-noreset", "-screen", "0", size],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def stop(proc):
    """Ends a process of the test: asked first, killed after 10 s."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def waituntil(probe, seconds, what, seen=None):
    """Polls probe until it gives a true value, for seconds stretched by the
    time scale; on timeout names what it waited for and what it saw."""
    end = time.monotonic() + seconds * TIMESCALE
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= end:
            saw = f"; saw: {seen()}" if seen else ""
            raise AssertionError(f"timed out after {seconds * TIMESCALE:.0f} s waiting for {what}{saw}")
        time.sleep(0.05)


def spoken(trace):
    """The texts the application was given to say, in order, from its
    speech trace (ZELKRA_SPEECH_TRACE); none before the file exists."""
    try:
        with open(trace, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t", 2)[-1].strip() for line in f]
    except FileNotFoundError:
        return []


def sleep(seconds):
    """A pause that is part of what a test does (a user's pause, a key held
    long enough to repeat), stretched by the time scale as the waits are."""
    time.sleep(seconds * TIMESCALE)


def xdotool(env, *args, check=True):
    """xdotool on the X server that env names; what it printed."""
    return subprocess.run(["xdotool", *args], env=env, check=check,
                          capture_output=True, text=True).stdout


class Lines:
    """What a process prints, line by line, read as it comes, to wait on."""

    def __init__(self, stream):
        self.lines = []
        self.mark = 0
        self.ended = False
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.lock:
                self.lines.append(line.rstrip("\n"))
        self.ended = True

    def waitend(self, seconds, what):
        """Waits until the process has closed its output: every line read."""
        waituntil(lambda: self.ended, seconds, what, self.seen)

    def seen(self):
        with self.lock:
            return list(self.lines)

    def waitfor(self, want, seconds, what):
        """Waits for a line after the one the last wait returned: the line
        want, or one for which want(line) is true; returns it."""
        match = want if callable(want) else (lambda line: line == want)

        def probe():
            lines = self.seen()
            for i in range(self.mark, len(lines)):
                if match(lines[i]):
                    self.mark = i + 1
                    return lines[i]
            return None
        return waituntil(probe, seconds, what, self.seen)


# The settings of a player who hears the game: the voice on, Czech, at the
# pace the game tests wait for.
CZECHVOICE = """[voice]
voiceallowed=1
[Voice]
person=czech
speed=450
"""

SPEECHD_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "speechd")


class Desktop:
    """windowmanager: openbox on the private X server, as users' desktops
    have one (it takes Alt+F4 and asks the window to close). speechservice:
    a private speech-dispatcher left running through the test, as every
    screen-reader user has one. sounddrivers: OpenAL Soft's ALSOFT_DRIVERS."""

    def __init__(self, bindir, settings=None, windowmanager=True, speechservice=False, sounddrivers="null"):
        self.bindir = bindir
        self.settings = settings
        self.windowmanager = windowmanager
        self.speechservice = speechservice
        self.sounddrivers = sounddrivers
        self.work = tempfile.mkdtemp(prefix="zelkra-e2e-")
        self.xvfb = None
        self.wm = None
        self.speechd = None
        self.speechaddress = None
        self.app = None
        self.display = None
        self.memo = None

    # -- setting up and tearing down ------------------------------------
    def __enter__(self):
        # A start that fails half-way ends what it started: the with
        # statement calls __exit__ only after __enter__ returned.
        try:
            return self._enter()
        except BaseException as e:
            self.__exit__(type(e), e, e.__traceback__)
            raise

    def _enter(self):
        # Without a bindir the caller places the executable itself.
        for name in os.listdir(self.bindir) if self.bindir else ():
            if name in ("zelkra", "sounds.dat") or name.endswith((".zbt", ".zky")):
                shutil.copy(os.path.join(self.bindir, name), self.work)
        if self.settings is not None:
            with open(os.path.join(self.work, "zelkra.ini"), "w", encoding="cp1250") as f:
                f.write(self.settings)
        for sub in ("home", "run"):
            os.makedirs(os.path.join(self.work, sub), mode=0o700)
        self._startdisplay()
        if self.speechservice:
            self._startspeechservice()
        global pyatspi
        import pyatspi as module
        pyatspi = module
        # The accessibility bus and its registry are started on the first
        # request: started here, before any application, an application's
        # bridge finds them ready instead of racing their start.
        waituntil(_registryanswers, 30, "the accessibility registry")
        return self

    def _startdisplay(self):
        self.xvfb, self.display = startxvfb()
        os.environ["DISPLAY"] = self.display
        if self.windowmanager:
            self._startwindowmanager()

    def _startwindowmanager(self):
        env = dict(os.environ, HOME=os.path.join(self.work, "home"))
        self.wmlog = os.path.join(self.work, "openbox.log")
        with open(self.wmlog, "ab") as log:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=log)
        # The desktop count is the window manager's to publish: it is there
        # once openbox manages the screen.
        def managed():
            if self.wm.poll() is not None:
                with open(self.wmlog, errors="replace") as log:
                    said = log.read()
                raise RuntimeError(f"openbox ended ({self.wm.returncode}) before it took the screen: {said}")
            return subprocess.run(["xdotool", "get_num_desktops"], env=env, capture_output=True).returncode == 0
        waituntil(managed, 20, "openbox to manage the screen")

    def _startspeechservice(self):
        folder = os.path.join(self.work, "speechd")
        home = os.path.join(folder, "home")
        runtime = os.path.join(folder, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        shutil.copy(os.path.join(SPEECHD_CONF, "speechd.conf"), folder)
        for sub in ("modules", "clients"):
            shutil.copytree(os.path.join("/etc/speech-dispatcher", sub), os.path.join(folder, sub))
        with open(os.path.join(home, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        sock = os.path.join(folder, "sd.sock")
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime)
        with open(os.path.join(folder, "speechd.log"), "ab") as log:
            self.speechd = subprocess.Popen(
                ["speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S", sock, "-C", folder],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        def listening():
            if self.speechd.poll() is not None:
                raise RuntimeError(f"speech-dispatcher ended ({self.speechd.returncode}); see {folder}/speechd.log")
            return os.path.exists(sock)
        waituntil(listening, 20, "speech-dispatcher's socket")
        self.speechaddress = "unix_socket:" + sock

    def __exit__(self, *exc):
        for proc in (self.app, self.speechd, self.wm, self.xvfb):
            stop(proc)
        # ZELKRA_E2E_KEEP keeps the folder of a run that failed (logs, traces).
        if exc[0] is not None and os.environ.get("ZELKRA_E2E_KEEP"):
            print(f"kept the test's folder {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def env(self):
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        if self.speechaddress:
            env.update(SPEECHD_ADDRESS=self.speechaddress)
        env.update(DISPLAY=self.display, ALSOFT_DRIVERS=self.sounddrivers,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   HOME=os.path.join(self.work, "home"),
                   XDG_RUNTIME_DIR=os.path.join(self.work, "run"))
        return env

    def start(self, command=("./zelkra",), cwd=None, env=None):
        self.app = subprocess.Popen(list(command), cwd=cwd or self.work, env=env or self.env())
        self.memo = self.wait(lambda: self._findmemo(), 30, "the main window's screen over AT-SPI")
        self.focus("zelkra")
        return self

    # -- reading and typing ----------------------------------------------
    def application(self):
        """Our zelkra in the accessibility tree: one of an earlier desktop of
        the same test, gone or going, may still be listed under that name."""
        desk = pyatspi.Registry.getDesktop(0)
        # Newest first: asking a gone one anything waits for D-Bus's timeout.
        for i in reversed(range(desk.childCount)):
            app = desk.getChildAtIndex(i)
            try:
                if app is not None and app.name == "zelkra" and app.get_process_id() == self.app.pid:
                    return app
            except Exception:
                continue
        return None

    def _findmemo(self):
        # The main window is a frame whose one text box is the screen.
        frame = _find(self.application(), lambda a: a.getRole() == pyatspi.ROLE_FRAME)
        return _find(frame, lambda a: a.getRole() == pyatspi.ROLE_TEXT)

    def screen(self):
        """The screen's 24 lines as the accessibility bridge gives them."""
        # A call that fails (the application starting or ending, the bridge
        # busy) is asked again later.
        try:
            text = self.memo.queryText()
            return text.getText(0, -1).split("\n")
        except Exception:
            return []

    def screentext(self):
        return "\n".join(self.screen())

    def wait(self, probe, seconds, what):
        def step():
            if self.app is not None and self.app.poll() is not None:
                raise AssertionError(f"zelkra ended ({self.app.returncode}) while waiting for {what}")
            return probe()
        return waituntil(step, seconds, what,
                         lambda: "the screen:\n" + self.screentext() if self.memo else "no screen over AT-SPI yet")

    def waitexit(self, seconds=30):
        try:
            return self.app.wait(timeout=seconds * TIMESCALE)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"zelkra did not end within {seconds * TIMESCALE:.0f} s")

    def waitfor(self, text, seconds=60, count=1):
        return self.wait(lambda: self.screentext().count(text) >= count, seconds, repr(text))

    def bet(self, amount="10"):
        """Answers the game's question for the bet by typing it into the
        input dialog, and waits until the game has taken it."""
        self.waitfor("O kolik dolarů budeme hrát?")
        self.focus("Vlož data")
        self.type(amount)
        self.key("Return")
        self.waitfor(f"Dobrá, hrajeme tedy o {amount} dolarů")
        self.focus("zelkra")

    def declinetoend(self):
        """Plays the Czech game from its first card to its end the shortest
        way: no further card, no further game; waits for its last line."""
        self.waitfor("Chceš ještě kartu?", seconds=120)
        self.key("n")
        self.waitfor("Chceš pokračovat?", seconds=120)
        self.key("n")
        self.waitfor("hotovo", seconds=60)

    def focus(self, name):
        out = self.wait(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", name], env=self.env(),
            capture_output=True, text=True).stdout.split(), 20, f"a window named {name}")
        subprocess.run(["xdotool", "windowfocus", "--sync", out[-1]], env=self.env(), check=False)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env(), check=True)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "80", text)

    def chord(self, keys):
        """A braille chord as hands type it: all keys down, then all up in
        the order pressed."""
        self.xdotool(*[a for k in keys for a in ("keydown", k)], *[a for k in keys for a in ("keyup", k)])

    def heldchord(self, modifier, key, until, what):
        """A modifier held, until until() is true, then the key typed and the
        modifier let go: for a screen reader that takes every key first and
        must have seen the modifier before the key, as hands give it time."""
        self.xdotool("keydown", modifier)
        waituntil(until, 30, what)
        self.key(key)
        self.xdotool("keyup", modifier)

    def activewindow(self):
        """The name of the window the window manager has given the focus."""
        return xdotool(self.env(), "getactivewindow", "getwindowname", check=False).strip()

    def windowof(self, pid):
        """The newest visible window of a process, waited for."""
        return self.wait(lambda: xdotool(self.env(), "search", "--onlyvisible", "--pid", str(pid),
                                         check=False).split(), 30, f"the window of process {pid}")[-1]


# The user a compositor runs as when the tests run as root: sway refuses to
# start as root. Any user without rights of its own does.
COMPOSITORUSER = os.environ.get("ZELKRA_COMPOSITOR_USER", "nobody")

SWAYCONFIG = """xwayland disable
output HEADLESS-1 resolution 1280x1024
input type:keyboard xkb_layout {layout}
# As GNOME's mutter: the compositor takes Alt+F4 and asks the window to close.
bindsym Mod1+F4 kill
"""


class KeyStream:
    """Keys given as to xdotool (names, "ctrl+s", keydown/keyup/key/sleep)
    turned into one stream of commands, "down KEY", "up KEY" and "sleep MS",
    for a desktop whose _send(commands) sends them and returns once they
    are sent."""

    @staticmethod
    def _combo(combo, delay_ms):
        parts = combo.split("+") if len(combo) > 1 else [combo]
        return ([f"down {p}" for p in parts] + [f"up {p}" for p in reversed(parts)]
                + ([f"sleep {delay_ms}"] if delay_ms else []))

    def key(self, *keys):
        # 60 ms between keys, as xdotool's --delay; none after the last, so
        # the keys' return is when the last one was sent.
        commands = [c for k in keys for c in self._combo(k, 60)]
        self._send(commands[:-1])

    def type(self, text):
        self._send([c for ch in text for c in (f"down {ch}", f"up {ch}", "sleep 80")])

    def chord(self, keys):
        self._send([f"down {k}" for k in keys] + [f"up {k}" for k in keys])

    def xdotool(self, *args):
        """xdotool's keydown, keyup, key and sleep, in one stream of keys."""
        commands = []
        verb = None
        for a in args:
            if a in ("keydown", "keyup", "key", "sleep"):
                verb = a
            elif verb == "keydown":
                commands.append(f"down {a}")
            elif verb == "keyup":
                commands.append(f"up {a}")
            elif verb == "key":
                commands += self._combo(a, 0)
            elif verb == "sleep":
                commands.append(f"sleep {round(float(a) * 1000)}")
            else:
                raise AssertionError(f"not a key command here: {args}")
        self._send(commands)


class WaylandDesktop(KeyStream, Desktop):
    """The same desktop on a Wayland compositor: sway with its headless
    backend (no screen, no input devices, drawn in memory), the application
    on Qt's wayland platform, one virtual keyboard with the layout given
    (tests/support/virtualkeyboard.cpp) from the start to the end, as a
    user's one keyboard. The compositor takes Alt+F4 and sends the window
    a close request. Keys are given as to xdotool."""

    def __init__(self, bindir, settings=None, layout="us", **kwargs):
        super().__init__(bindir, settings, **kwargs)
        self.layout = layout
        self.compositor = None
        self.keyboard = None
        self.waylanddisplay = None
        self.swaysock = None

    def _startdisplay(self):
        # Nothing of X: the accessibility bus must not look for one.
        os.environ.pop("DISPLAY", None)
        folder = os.path.join(self.work, "compositor")
        runtime = os.path.join(folder, "run")
        os.makedirs(runtime, mode=0o700)
        config = os.path.join(folder, "sway.config")
        with open(config, "w") as f:
            f.write(SWAYCONFIG.format(layout=self.layout))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "XDG_RUNTIME_DIR": runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        command = ["sway", "--config", config]
        if os.geteuid() == 0:
            import pwd
            user = pwd.getpwnam(COMPOSITORUSER)
            os.chown(folder, user.pw_uid, user.pw_gid)
            os.chown(runtime, user.pw_uid, user.pw_gid)
            # Its config must be readable by it, wherever the test's folder is.
            os.chmod(config, 0o644)
            os.chmod(self.work, 0o711)
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
                       *command]
        self.compositorlog = os.path.join(self.work, "sway.log")
        with open(self.compositorlog, "ab") as log:
            # In its own folder: the test's may be closed to its user.
            self.compositor = subprocess.Popen(command, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                               stdout=log, stderr=log)

        def ready():
            if self.compositor.poll() is not None:
                with open(self.compositorlog, errors="replace") as log:
                    said = log.read()
                raise RuntimeError(f"sway ended ({self.compositor.returncode}) before it took clients: {said}")
            names = os.listdir(runtime)
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if not sockets or not ipc:
                return False
            self.waylanddisplay = os.path.join(runtime, sockets[0])
            self.swaysock = os.path.join(runtime, ipc[0])
            return self._swaymsg("-t", "get_outputs", check=False) is not None
        waituntil(ready, 20, "sway to take clients")
        self.keyboard = subprocess.Popen(
            [os.path.join(self.bindir or os.path.dirname(os.path.abspath(__file__)), "virtualkeyboard"), self.layout],
            env=dict(os.environ, WAYLAND_DISPLAY=self.waylanddisplay), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True, bufsize=1)
        line = self.keyboard.stdout.readline().strip()
        if line != "ready":
            raise RuntimeError(f"the virtual keyboard did not start: {line!r}")

    def __exit__(self, *exc):
        if self.keyboard is not None and self.keyboard.poll() is None:
            self.keyboard.stdin.close()
        for proc in (self.app, self.keyboard, self.compositor):
            stop(proc)
        return super().__exit__(*exc)

    def env(self):
        env = super().env()
        env.pop("DISPLAY", None)
        env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=self.waylanddisplay)
        return env

    def _swaymsg(self, *args, check=True):
        done = subprocess.run(["swaymsg", "--socket", self.swaysock, "--raw", *args],
                              capture_output=True, text=True)
        if done.returncode != 0:
            if check:
                raise AssertionError(f"swaymsg {' '.join(args)}: {done.stdout}{done.stderr}")
            return None
        import json
        return json.loads(done.stdout) if done.stdout.strip() else {}

    def _windows(self):
        """Every window the compositor shows: (name, app_id, pid, focused)."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append((node.get("name") or "", node.get("app_id"), node.get("pid"), node.get("focused")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self._swaymsg("-t", "get_tree"))
        return found

    def appid(self):
        """The Wayland app id of the application's window."""
        ids = {w[1] for w in self._windows() if w[2] == self.app.pid}
        return ids.pop() if len(ids) == 1 else ids

    def focus(self, name):
        def named():
            return [w for w in self._windows() if name in w[0]]
        self.wait(named, 20, f"a window named {name}")
        import re
        self._swaymsg(f'[title="{re.escape(name)}"] focus', check=False)

    def activewindow(self):
        return next((w[0] for w in self._windows() if w[3]), "")

    def windowof(self, pid):
        return self.wait(lambda: [w[0] for w in self._windows() if w[2] == pid], 30,
                         f"the window of process {pid}")[-1]

    # -- keys ----------------------------------------------------------------
    def _send(self, commands):
        """Sends the keyboard's commands and waits until they are sent."""
        for c in commands + ["sync"]:
            self.keyboard.stdin.write(c + "\n")
        self.keyboard.stdin.flush()
        while True:
            line = self.keyboard.stdout.readline()
            if not line:
                raise AssertionError("the virtual keyboard ended")
            if line.startswith("error"):
                raise AssertionError(line.strip())
            if line.strip() == "ok":
                return


class MutterDesktop(KeyStream, Desktop):
    """The desktop GNOME gives on Wayland: mutter as the compositor, headless
    (one virtual monitor, drawn in memory), with Xwayland. platform is the
    application's Qt platform: "xcb" runs it on Xwayland's display, as X11
    programs run there (and Qt where its wayland platform is not
    installed); "wayland" runs it as a Wayland client of mutter's own
    socket, as Qt 6.4 does by itself in a GNOME session on Wayland
    (XDG_SESSION_TYPE=wayland) once its wayland platform is installed.
    Keys go in through mutter's remote desktop (the session bus's
    org.gnome.Mutter.RemoteDesktop, as a remote-desktop server gives
    them), each by its keysym: mutter presses the key of its layout that
    types it, with Shift where the layout needs it. mutter takes Alt+F4
    and asks the window to close. The focus is mutter's to give, and is
    waited for: on xcb it is read from Xwayland, as on the X server; a
    Wayland client's windows are not Xwayland's to know, so there it is
    the application's window that says it is active over AT-SPI (Qt's
    wayland platform makes a window active when mutter activates it).
    Keys are given as to xdotool."""

    def __init__(self, bindir, settings=None, size="1280x1024", platform="xcb", **kwargs):
        super().__init__(bindir, settings, **kwargs)
        if platform not in ("xcb", "wayland"):
            raise ValueError(f"not a Qt platform on mutter: {platform!r}")
        self.size = size
        self.platform = platform
        self.compositor = None
        self.xauthority = None
        self.waylanddisplay = None
        self.bus = None
        self.session = None

    def _startdisplay(self):
        # Nothing of another display: mutter would run nested in it.
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            os.environ.pop(name, None)
        # Xwayland's sockets go in /tmp/.X11-unix, which a booted system
        # makes open to all and sticky (systemd's tmpfiles.d/x11.conf);
        # mutter makes it under its umask, then refuses it as not writable.
        if not os.path.isdir(X11SOCKETS):
            os.makedirs(X11SOCKETS, exist_ok=True)
            os.chmod(X11SOCKETS, 0o1777)
        folder = os.path.join(self.work, "compositor")
        runtime = os.path.join(folder, "run")
        os.makedirs(runtime, mode=0o700)
        # GNOME's settings from their defaults (Alt+F4 among them), kept in
        # memory: nothing of the user's own.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "XDG_RUNTIME_DIR": runtime,
               "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
               "GSETTINGS_BACKEND": "memory"}
        self.compositorlog = os.path.join(self.work, "mutter.log")
        with open(self.compositorlog, "ab") as log:
            self.compositor = subprocess.Popen(
                ["mutter", "--headless", "--wayland", "--virtual-monitor", self.size],
                env=env, cwd=folder, stdin=subprocess.DEVNULL, stdout=log, stderr=log)

        def said():
            with open(self.compositorlog, errors="replace") as log:
                return log.read()

        # mutter names the display it gave Xwayland, then its own socket,
        # once both listen.
        def displays():
            if self.compositor.poll() is not None:
                raise RuntimeError(f"mutter ended ({self.compositor.returncode}) before it took clients: {said()}")
            x11 = re.search(r"Using public X11 display (:\d+)", said())
            wayland = re.search(r"Using Wayland display name '([^']+)'", said())
            return x11 and wayland and (x11[1], wayland[1])
        self.display, name = waituntil(displays, 30, "mutter to start with Xwayland", said)
        # As in a GNOME session, every program is told both.
        self.waylanddisplay = os.path.join(runtime, name)
        os.environ["WAYLAND_DISPLAY"] = self.waylanddisplay
        # Its clients are let in by the cookie mutter made for them.
        auth = [n for n in os.listdir(runtime) if n.startswith(".mutter-Xwaylandauth.")]
        if auth:
            self.xauthority = os.path.join(runtime, auth[0])
            os.environ["XAUTHORITY"] = self.xauthority
        os.environ["DISPLAY"] = self.display
        # The desktop count is the window manager's to publish: there once
        # mutter manages Xwayland's screen.
        waituntil(lambda: subprocess.run(["xdotool", "get_num_desktops"], env=self.env(),
                                         capture_output=True).returncode == 0,
                  20, "mutter to manage Xwayland's screen", said)
        self._startremotedesktop()

    def _startremotedesktop(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        self._glib = GLib
        # A connection of its own: mutter ends the session when the
        # connection that made it closes.
        self.bus = Gio.DBusConnection.new_for_address_sync(
            os.environ["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.session = self._remote("/org/gnome/Mutter/RemoteDesktop", "CreateSession", signature="(o)")[0]
        self._remote(self.session, "Start", interface="Session")
        # The headless seat has no keyboard until the session's first key:
        # only then does mutter offer one and Xwayland take it, and that key
        # reaches no window. So one is pressed (Shift, which types nothing)
        # before any window exists, and Xwayland is waited for to list it.
        self._send(["down Shift_L", "up Shift_L"])

        def keyboards():
            return subprocess.run(["xinput", "list", "--name-only"], env=self.env(),
                                  capture_output=True, text=True).stdout.splitlines()
        waituntil(lambda: any(n.startswith("xwayland-keyboard") for n in keyboards()), 20,
                  "Xwayland to have the seat's keyboard", keyboards)

    def _remote(self, path, method, args=None, signature=None, interface=None):
        name = "org.gnome.Mutter.RemoteDesktop"
        reply = self.bus.call_sync(name, path, name + ("." + interface if interface else ""), method, args,
                                   self._glib.VariantType(signature) if signature else None,
                                   0, int(10000 * TIMESCALE), None)
        return reply.unpack() if reply is not None else None

    def __exit__(self, *exc):
        if self.session is not None and self.compositor.poll() is None:
            try:
                self._remote(self.session, "Stop", interface="Session")
            except Exception:
                pass
        for proc in (self.app, self.compositor):
            stop(proc)
        if self.bus is not None:
            self.bus.close_sync(None)
        return super().__exit__(*exc)

    def focus(self, name):
        # mutter gives the focus to a window that opens and back to its
        # parent when a dialog closes, as a user relies on: waited for, not
        # set.
        self.wait(lambda: name in self.activewindow(), 20, f"mutter to give the focus to a window named {name}")

    def activewindow(self):
        if self.platform == "xcb":
            return super().activewindow()
        # The application's top-level window that is active, over AT-SPI.
        app = self.application()
        try:
            for i in range(app.childCount if app is not None else 0):
                window = app.getChildAtIndex(i)
                if window is not None and window.getState().contains(pyatspi.STATE_ACTIVE):
                    return window.name
        except Exception:
            pass
        return ""

    def env(self):
        # Both displays, as a GNOME session tells its programs; Qt's
        # platform is the one asked for.
        env = super().env()
        env.update(QT_QPA_PLATFORM=self.platform, XDG_SESSION_TYPE="wayland",
                   WAYLAND_DISPLAY=self.waylanddisplay)
        if self.xauthority:
            env.update(XAUTHORITY=self.xauthority)
        return env

    # -- keys ----------------------------------------------------------------
    def _send(self, commands):
        """Gives mutter the keys, each call answered once mutter has it."""
        for c in commands:
            verb, arg = c.split(" ", 1)
            if verb == "sleep":
                time.sleep(int(arg) / 1000)
            else:
                self._remote(self.session, "NotifyKeyboardKeysym",
                             self._glib.Variant("(ub)", (keysym(arg), verb == "down")), interface="Session")


X11SOCKETS = "/tmp/.X11-unix"

# xdotool's names of the modifiers.
KEYSYMALIASES = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L", "super": "Super_L"}
_xkb = None


def keysym(name):
    """The keysym of a key named as to xdotool: a keysym name (Return, F4),
    a modifier (ctrl) or one character."""
    global _xkb
    if _xkb is None:
        import ctypes
        _xkb = ctypes.CDLL("libxkbcommon.so.0")
        _xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
        _xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
        _xkb.xkb_utf32_to_keysym.restype = ctypes.c_uint32
        _xkb.xkb_utf32_to_keysym.argtypes = [ctypes.c_uint32]
    if len(name) == 1:
        sym = _xkb.xkb_utf32_to_keysym(ord(name))
    else:
        sym = _xkb.xkb_keysym_from_name(KEYSYMALIASES.get(name, name).encode(), 0)
    if not sym:
        raise AssertionError(f"no keysym for the key {name!r}")
    return sym


def _registryanswers():
    try:
        return pyatspi.Registry.getDesktop(0).childCount >= 0
    except Exception:
        return False


def _find(acc, pred, depth=0):
    if acc is None or depth > 40:
        return None
    try:
        if pred(acc):
            return acc
        for i in range(acc.childCount):
            found = _find(acc.getChildAtIndex(i), pred, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None
