#!/usr/bin/env python3
"""--dosbox against DOSBox itself: DOSBox 0.74 writes its default
configuration at its first start (headless, into a scratch HOME); the user's
mount lines go into its [autoexec]; `vorlindex --dosbox --dosbox-shell
D:\\COMMAND.COM` puts the prompt there, with the MS-DOS 2.0 COMMAND.COM of
the real-shell directory started last. DOSBox is then started as a user
starts it (no -conf: it loads that file) under Xvfb, and its screen is read
until the prompt shows, bounded in time: a light green C:\\ and a white >,
and no line of "Illegal command", "Bad command" or "Invalid COMMAND.COM"
(the characters are read by their glyphs, learnt from a line typed at the
prompt afterwards).

usage: dosbox_conf_shell.py VORLINDEX_BINARY REALDOS_DIR
Exit status 77 (skipped) when DOSBox, Xvfb, xdotool, PIL or the real shell
is missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import preview_vs_shell as shell  # noqa: E402  (its PIL check, cells and glyphs)

SKIP = 77
# Typed at the prompt once it shows: its glyphs teach the test every
# character of the error lines looked for, and of the prompt.
REFERENCE = "C:\\> Illegal command: Prompt. Bad file name Invalid COMMAND.COM Insert"
ERRORS = ("Illegal command", "Bad command", "Invalid COMMAND", "Insert COMMAND")
# How long DOSBox may take, at most, to show what is waited for.
BOUND = 90


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def wait_for(what, poll, bound=BOUND):
    """Calls poll() until it gives something, for at most `bound` seconds."""
    end = time.monotonic() + bound
    while time.monotonic() < end:
        got = poll()
        if got is not None:
            return got
        time.sleep(0.3)
    raise TimeoutError("no " + what + " within %d s" % bound)


class Dosbox:
    """DOSBox under Xvfb, and screenshots of its window on demand."""

    def __init__(self, env, cwd, captures):
        self.env, self.captures = env, captures
        self.proc = subprocess.Popen(["dosbox", "-noconsole"], cwd=cwd, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_for("DOSBox window", self._window)

    def _window(self):
        if self.proc.poll() is not None:
            raise RuntimeError("DOSBox ended with status %d" % self.proc.returncode)
        out = subprocess.run(["xdotool", "search", "--pid", str(self.proc.pid)],
                             capture_output=True, text=True, env=self.env).stdout.split()
        return out[-1] if out else None

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True)

    def shot(self):
        """A new screenshot (Ctrl+F5), as cells. The key is pressed again
        while none comes: DOSBox may not yet be reading keys."""
        before = set(os.listdir(self.captures)) if os.path.isdir(self.captures) else set()

        def new_png():
            self.xdotool("windowfocus", self.window)
            self.xdotool("key", "ctrl+F5")
            end = time.monotonic() + 3
            while time.monotonic() < end:
                if os.path.isdir(self.captures):
                    new = [n for n in os.listdir(self.captures)
                           if n.endswith(".png") and n not in before]
                    if new:
                        return os.path.join(self.captures, new[0])
                time.sleep(0.1)
            return None

        png = wait_for("screenshot", new_png, 30)
        # The file is complete once PIL reads it whole.
        return wait_for("readable screenshot", lambda: _cells(png), 10)

    def type(self, text):
        self.xdotool("windowfocus", self.window)
        self.xdotool("type", "--delay", "60", "--", text)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def _cells(png):
    try:
        return shell.screen_cells(png)
    except (OSError, SyntaxError):
        return None


def prompt_row(cells):
    """The row that shows the prompt built: light green C:\\ and a white >,
    and nothing after it."""
    for r in range(24, -1, -1):
        row = cells[r]
        if [c[0] for c in row[:4]] == ["light green"] * 3 + ["white"] and \
                all(c[1] == "black" for c in row[:4]) and all(c[0] is None for c in row[5:]):
            return r
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    binary, realdos = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.path.exists(os.path.join(realdos, "COMMAND.COM")):
        skip("no real COMMAND.COM at " + realdos)
    for tool in ("dosbox", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    work = tempfile.mkdtemp(prefix="vorlindex-dosbox-")
    home, drive = os.path.join(work, "home"), os.path.join(work, "c")
    os.makedirs(home)
    os.makedirs(drive)
    env = dict(os.environ, HOME=home, SDL_AUDIODRIVER="dummy", XDG_STATE_HOME=work + "/state")
    env.pop("XDG_CONFIG_HOME", None)

    # DOSBox's own default file, written at its first start.
    subprocess.run(["dosbox", "-c", "exit"], env=dict(env, SDL_VIDEODRIVER="dummy"), cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    confs = [n for n in os.listdir(os.path.join(home, ".dosbox"))] \
        if os.path.isdir(os.path.join(home, ".dosbox")) else []
    if not confs:
        print("DOSBox wrote no default configuration in " + home)
        return 1
    conf = os.path.join(home, ".dosbox", confs[0])
    with open(conf, "ab") as f:
        f.write(('mount c "%s"\nmount d "%s"\nc:\n' % (drive, realdos)).encode())
    with open(conf, "rb") as f:
        old = f.read()

    run = subprocess.run([binary, "--dosbox", "--dosbox-shell", "D:\\COMMAND.COM"],
                         input=b"3c8h>\rQn", cwd=drive, env=dict(env, LANG="C.UTF-8"),
                         capture_output=True, timeout=60)
    if run.returncode != 0:
        print("vorlindex --dosbox failed: " + run.stderr.decode(errors="replace"))
        return 1
    with open(conf, "rb") as f:
        new = f.read()
    added = [b"Echo off", b"SET PROMPT=$e[0m$e[1;32m$p$e[1;37m$g$e[0;1m", b"Echo on",
             b"SET COMSPEC=D:\\COMMAND.COM", b"D:\\COMMAND.COM"]
    lines = new.split(b"\n")
    for a in added:
        if a not in lines:
            print("the configuration lacks the line %r" % a)
            return 1
    kept = b"\n".join(l for l in lines if l not in added and not l.startswith(b"echo Vorlindex"))
    if kept != old:
        print("other bytes of the configuration changed")
        return 1

    display = next(n for n in range(200, 260) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    env["DISPLAY"] = ":%d" % display
    xvfb = subprocess.Popen(["Xvfb", env["DISPLAY"], "-screen", "0", "1024x768x24", "-nolisten",
                             "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    box = None
    try:
        wait_for("X display", lambda: True if subprocess.run(
            ["xdotool", "getdisplaygeometry"], env=env, capture_output=True).returncode == 0
            else None, 30)
        box = Dosbox(env, drive, os.path.join(home, ".dosbox", "capture"))
        # The prompt shows once the real shell has started.
        screen = wait_for("prompt", lambda: (lambda c: (c, prompt_row(c))
                                             if prompt_row(c) is not None else None)(box.shot()))
        cells, row = screen
        box.type(REFERENCE)
        typed = wait_for("typed line", lambda: (lambda c: c if all(
            c[row][4 + i][0] is not None or ch == " " for i, ch in enumerate(REFERENCE))
            else None)(box.shot()), 60)
        full, top = {}, {}
        for i, ch in enumerate(REFERENCE):
            if ch != " ":
                mask = typed[row][4 + i][2]
                full[mask[0]] = ch
                top.setdefault(mask[1], ch)
        text = ["".join(shell.read_glyph((full, top), c[2]) for c in r) for r in cells]
        if not text[row].startswith("C:\\>"):
            failures.append("the prompt row reads %r" % text[row].rstrip())
        for r, line in enumerate(text):
            for e in ERRORS:
                if e in line:
                    failures.append("row %d reads %r" % (r, line.rstrip()))
    except (TimeoutError, RuntimeError) as e:
        failures.append(str(e))
    finally:
        if box:
            box.stop()
        xvfb.terminate()
        xvfb.wait()
    if failures:
        print("\n".join(failures))
        print("screenshots kept in " + os.path.join(home, ".dosbox", "capture"))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("DOSBox 0.74 shows the prompt from its own configuration, in its colours, "
          "with no error line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
