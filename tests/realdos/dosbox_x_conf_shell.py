#!/usr/bin/env python3
"""--dosbox against DOSBox-X itself: a small DOSBox-X configuration (its own
header comment, an [autoexec] that mounts C:) gets the prompt from
`vorlindex --dosbox CONF` with no --dosbox-shell, the keys typed on stdin.
DOSBox-X is then started on that file under Xvfb, and its screen is read
until the prompt shows, bounded in time: a light green C:\\ and a white >
on a row of their own, and no line of "Illegal command", "Bad command" or
the like anywhere (the characters are read by their glyphs, learnt from a
line typed at the prompt afterwards).

usage: dosbox_x_conf_shell.py VORLINDEX_BINARY
The DOSBox-X binary is the one VORLINDEX_DOSBOX_X names. Exit status 77
(skipped) when that variable is not set, or Xvfb, xdotool or PIL with its X
screen grab is missing."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_x  # noqa: E402

HEADER = ("# This is the configuration file for DOSBox-X 2026.08.02. (Please use the latest "
          "version of DOSBox-X)\n"
          "# Lines starting with a # are comment lines and are ignored by DOSBox-X.\n"
          "# They are used to (briefly) document the effect of each option.\n"
          "# To write out ALL options, use command 'config -all' with -wc or -writeconf "
          "options.\n")
PROMPT = b"Prompt $e[0m$e[1;32m$p$e[1;37m$g$e[0;1m"
ERRORS = ("Illegal command", "Bad command", "Invalid COMMAND", "Insert COMMAND", "Syntax error",
          "Unknown command")
# Typed at the prompt once it shows: its glyphs teach the test the prompt's
# characters and those of the error lines looked for.
REFERENCE = "C:\\> Illegal command Bad Invalid COMMAND.COM Insert Syntax error Unknown"


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    dbx = dosbox_x.binary_or_skip()
    conf_shell = dosbox_x.conf_shell()

    work = dosbox_x.scratch("vorlindex-dosbox-x-conf-")
    drive, home = os.path.join(work, "c"), os.path.join(work, "user")
    os.makedirs(drive)
    os.makedirs(home)
    conf = os.path.join(work, "dosbox-x.conf")
    old = (HEADER + "\n[sdl]\nfullscreen=false\n\n[dosbox]\nstartbanner=false\n"
           "working directory option=noprompt\n\n[autoexec]\n"
           "# Lines in this section will be run at startup.\n"
           "mount c %s\nc:\n" % drive).encode()
    with open(conf, "wb") as f:
        f.write(old)

    env = dict(os.environ, HOME=home, LANG="C.UTF-8")
    env.pop("XDG_CONFIG_HOME", None)
    run = subprocess.run([binary, "--dosbox", conf], input=b"3c8h>\rQn", cwd=drive, env=env,
                         capture_output=True, timeout=60)
    if run.returncode != 0:
        print("vorlindex --dosbox failed: " + run.stderr.decode(errors="replace"))
        return 1
    with open(conf, "rb") as f:
        new = f.read()
    lines = new.split(b"\n")
    added = [b"Echo off", PROMPT, b"Echo on"]
    for a in added:
        if a not in lines:
            print("the configuration lacks the line %r:\n%s" % (a, new.decode(errors="replace")))
            return 1
    if any(l.upper().startswith((b"SET COMSPEC", b"SET PROMPT")) for l in lines):
        print("the configuration starts a shell or sets the prompt by SET, as for DOSBox 0.74")
        return 1
    kept = b"\n".join(l for l in lines if l not in added and not l.lower().startswith(b"echo vorlindex"))
    if kept != old:
        print("other bytes of the configuration changed:\n" + new.decode(errors="replace"))
        return 1

    failures = []
    box = None
    try:
        box = dosbox_x.DosboxX(dbx, conf, work)
        # The prompt shows once [autoexec] has run.
        row, cells = box.until("prompt", conf_shell.prompt_row, 90)
        box.type(REFERENCE, enter=False)
        _, typed = box.until("typed line", lambda c: True if all(
            c[row][4 + i][0] is not None or ch == " " for i, ch in enumerate(REFERENCE))
            else None, 60)
        full, top = {}, {}
        for i, ch in enumerate(REFERENCE):
            if ch != " ":
                mask = typed[row][4 + i][2]
                full[mask[0]] = ch
                top.setdefault(mask[1], ch)
        text = ["".join(dosbox_x.shell.read_glyph((full, top), c[2]) for c in r) for r in cells]
        if not text[row].startswith("C:\\>"):
            failures.append("the prompt row reads %r" % text[row].rstrip())
        for r, line in enumerate(text):
            for e in ERRORS:
                if e in line:
                    failures.append("row %d reads %r" % (r, line.rstrip()))
        if failures:
            box.save("screen")
    except (TimeoutError, RuntimeError) as e:
        failures.append(str(e))
        if box:
            box.save("screen")
    finally:
        if box:
            box.stop()
    if failures:
        print("\n".join(failures))
        print("screen and DOSBox-X's output kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("DOSBox-X shows the prompt from its own configuration, in its colours, "
          "with no error line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
