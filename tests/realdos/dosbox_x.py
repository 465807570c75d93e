"""DOSBox-X, the binary VORLINDEX_DOSBOX_X names, run headless under a
private Xvfb for the real-shell checks: its window is the bare text screen
(no menu, no scaler, 1:1), grabbed on demand and read as cells by
preview_vs_shell's functions; keys are typed with xdotool. Every wait is on
something seen (a window, a screen in text mode, given cells), bounded in
time."""
import os
import shutil
import subprocess
import tempfile

SKIP = 77
VARIABLE = "VORLINDEX_DOSBOX_X"
# The window of an 80x25 text screen: VGA's 9-dot cells, or 8-dot ones.
TEXT_SIZES = ((720, 400), (640, 400))
# Forced on top of the configuration, so that the window is the screen.
SETTINGS = ["sdl output=surface", "sdl windowresolution=original", "render scaler=none",
            "render aspect=false"]


def skip(reason):
    print("SKIPPED: " + reason)
    raise SystemExit(SKIP)


def binary_or_skip(tools=("Xvfb", "xdotool")):
    """The DOSBox-X binary, after the checks that skip the test where it
    cannot run."""
    path = os.environ.get(VARIABLE, "")
    if not path:
        skip(VARIABLE + " is not set: it names the DOSBox-X binary these checks run")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        skip(VARIABLE + "=" + path + " is not an executable file")
    for tool in tools:
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    global shell, wait_for
    import preview_vs_shell  # its PIL check (which skips), cells and glyphs
    import dosbox_conf_shell  # its bounded wait
    shell, wait_for = preview_vs_shell, dosbox_conf_shell.wait_for
    from PIL import features
    if not features.check("xcb"):
        skip("PIL has no X screen grab (XCB)")
    return os.path.abspath(path)


def conf_shell():
    """The DOSBox 0.74 check's module: how it finds the prompt's row."""
    import dosbox_conf_shell
    return dosbox_conf_shell


shell = wait_for = None  # set by binary_or_skip()


class DosboxX:
    """DOSBox-X started on a configuration, under its own Xvfb, with a private
    HOME; `prefix` goes in front of its command (e.g. faketime and a date)."""

    def __init__(self, binary, conf, work, prefix=()):
        self.work = work
        self.home = os.path.join(work, "home")
        os.makedirs(os.path.join(self.home, ".config"), exist_ok=True)
        self.xvfb = self.proc = None
        display = next(n for n in range(300, 400)
                       if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                       and not os.path.exists("/tmp/.X%d-lock" % n))
        self.display = ":%d" % display
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        SDL_AUDIODRIVER="dummy", TZ="UTC")
        try:
            self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24",
                                          "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            wait_for("X display", lambda: True if subprocess.run(
                ["xdotool", "getdisplaygeometry"], env=self.env,
                capture_output=True).returncode == 0 else None, 30)
            sets = [a for s in SETTINGS for a in ("-set", s)]
            # SDL now and then finds no X display at once, although the
            # server answers: DOSBox-X then ends at its start, and is
            # started again.
            for attempt in range(3):
                self.log = open(os.path.join(work, "dosbox-x.log"), "wb")
                self.proc = subprocess.Popen(list(prefix) + [binary, "-conf", conf, "-nomenu",
                                                             "-fastlaunch", "-time-limit", "280"]
                                             + sets, cwd=work, env=self.env,
                                             stdin=subprocess.DEVNULL, stdout=self.log,
                                             stderr=subprocess.STDOUT)
                try:
                    self.window = wait_for("DOSBox-X window", self._window, 60)
                    break
                except RuntimeError:
                    self.log.close()
                    with open(os.path.join(work, "dosbox-x.log"), "rb") as f:
                        no_display = b"x11 not available" in f.read()
                    if not no_display or attempt == 2:
                        raise
        except BaseException:
            self.stop()
            raise

    def _window(self):
        if self.proc.poll() is not None:
            raise RuntimeError("DOSBox-X ended with status %d (its output: %s)"
                               % (self.proc.returncode, os.path.join(self.work, "dosbox-x.log")))
        # By its title: the X server is its own, and under faketime the pid
        # started is not DOSBox-X's.
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "DOSBox-X"],
                             capture_output=True, text=True, env=self.env).stdout.split()
        return out[-1] if out else None

    def _grab(self):
        """The window's content, or None while it is not a text screen."""
        from PIL import ImageGrab
        self._window()  # DOSBox-X still runs
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window],
                             capture_output=True, text=True, env=self.env).stdout
        geo = dict(l.split("=", 1) for l in out.split() if "=" in l)
        try:
            x, y, w, h = (int(geo[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            return None
        if (w, h) not in TEXT_SIZES:
            return None
        try:
            return ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=self.display)
        except OSError:
            return None

    def cells(self):
        """The screen now, as preview_vs_shell reads its cells; None while
        the window is not a text screen."""
        image = self._grab()
        return shell.screen_cells(image) if image is not None else None

    def save(self, name):
        """The screen now, kept as NAME.png in the work directory."""
        image = self._grab()
        if image is not None:
            image.save(os.path.join(self.work, name + ".png"))

    def until(self, what, test, bound=30):
        """Screens until test(cells) gives something; that, and the cells."""
        def poll():
            cells = self.cells()
            if cells is None:
                return None
            got = test(cells)
            return (got, cells) if got is not None else None
        return wait_for(what, poll, bound)

    def type(self, text, enter=True):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                       capture_output=True)
        subprocess.run(["xdotool", "type", "--delay", "40", "--", text], env=self.env,
                       capture_output=True)
        if enter:
            subprocess.run(["xdotool", "key", "Return"], env=self.env, capture_output=True)

    def stop(self):
        for p in (self.proc, self.xvfb):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def scratch(prefix):
    """A fresh work directory."""
    return tempfile.mkdtemp(prefix=prefix)
